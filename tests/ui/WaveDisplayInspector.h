#pragma once

#include "ui/WaveDisplay.h"

/** Read-only view of a wave display's last refresh, for tests only. */
class WaveDisplayInspector
{
public:
    explicit WaveDisplayInspector (const ui::WaveDisplay& d) : display (d) {}

    const float* cycle() const { return display.table.data(); }
    const float* spectrum() const { return display.spectrum; }

private:
    const ui::WaveDisplay& display;
};
