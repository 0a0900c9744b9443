#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Real mouse input for one component: the component gets a window of its own (on the test
    run's display) and that window's peer is fed button and move events at times the test
    picks. The framework's own press tracking (drag distance, long presses, what counts as
    dragged) then decides what the component hears, as it would for a user's mouse. */
class DesktopMouse
{
public:
    explicit DesktopMouse (juce::Component& c) : component (c)
    {
        component.addToDesktop (0);
        component.setVisible (true);
        peer = component.getPeer();
    }

    ~DesktopMouse() { component.removeFromDesktop(); }

    bool hasWindow() const { return peer != nullptr; }

    /** Presses at `at`; later calls give their times in milliseconds after this press. */
    void press (juce::Point<float> at)
    {
        // Presses five seconds apart on one clock: no two ever count as a double click.
        static juce::int64 clock = juce::Time::currentTimeMillis();
        clock += 5000;
        pressTime = clock;
        send (at, juce::ModifierKeys::leftButtonModifier, 0);
    }

    void moveTo (juce::Point<float> at, int msAfterPress = 10) { send (at, juce::ModifierKeys::leftButtonModifier, msAfterPress); }
    void release (juce::Point<float> at, int msAfterPress = 20) { send (at, 0, msAfterPress); }

    /** A press and release on one spot, `heldMs` apart. */
    void click (juce::Point<float> at, int heldMs = 20)
    {
        press (at);
        release (at, heldMs);
    }

    /** A press at `from`, moves along the way to `to`, and a release there. */
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        press (from);
        for (int step = 1; step <= 4; ++step)
            moveTo (from + (to - from) * ((float) step / 4.0f), 10 * step);
        release (to, 60);
    }

private:
    void send (juce::Point<float> at, int buttons, int msAfterPress)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                juce::MouseInputSource::defaultPressure, 0.0f, pressTime + msAfterPress);
    }

    juce::Component& component;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 pressTime = 0;
};
