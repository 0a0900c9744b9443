#pragma once

#include "ui/DesktopServices.h"

#include <vector>

/** Stands in for the desktop while it lives: it records every chooser, reveal and external
    drag the editor asks for and opens none of them. A chooser's answer is given later by the
    test through the recorded callback; a drag starts or is refused as `dragsStart` says. */
class FakeDesktop
{
public:
    struct Chooser
    {
        ui::DesktopServices::OpenFileRequest request;
        ui::DesktopServices::FileChosen answer;
    };

    struct Drag
    {
        juce::StringArray paths;
        juce::Component* source = nullptr;
    };

    std::vector<Chooser> choosers;
    std::vector<juce::File> revealed;
    std::vector<Drag> drags;
    bool dragsStart = true;

private:
    ui::DesktopServices fake()
    {
        return { [this] (std::unique_ptr<juce::FileChooser>&, const ui::DesktopServices::OpenFileRequest& request,
                         ui::DesktopServices::FileChosen answer) { choosers.push_back ({ request, std::move (answer) }); },
                 [this] (const juce::File& file) { revealed.push_back (file); },
                 [this] (const juce::StringArray& paths, juce::Component& source)
                 {
                     drags.push_back ({ paths, &source });
                     return dragsStart;
                 } };
    }

    juce::ScopedValueSetter<ui::DesktopServices> installed { ui::DesktopServices::get(), fake() };
};
