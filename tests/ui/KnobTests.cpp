/*
 * Sends made-up mouse events to the slider inside a knob and checks how they reach the parameter:
 * its value, the gestures opened and closed around it, and the undo steps that result. The fixture
 * supplies a processor whose history has settled. A typical test builds a knob on it, attaches an
 * event counter and calls the slider's mouse methods directly. The history is ticked again before
 * undo steps are counted, because the expected count covers changes up to that tick. The later
 * tests check layout, texts, colours, an unknown parameter id and the painted accent.
 */
#include "ui/Knob.h"

#include "ControlTestSupport.h"
#include "support/ParameterEventCounter.h"
#include "support/ProcessorTestSupport.h"
#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>

using namespace controls;

namespace
{
// GoogleTest builds a new fixture for each test, so parameter values and undo steps do not carry
// over from one test to the next. Within a test, the loops share one processor.
struct KnobTest : ::testing::Test
{
    void SetUp() override
    {
        processor = makeProcessor();
        tickHistory (*processor); // whatever construction changed is settled before the test starts
    }

    // The label, colour and tip are fixed here, and the test of sizes, colours and texts expects
    // exactly these values. The knob uses the processor's parameters, so it must be destroyed
    // before the processor; a knob local to a test is, since the fixture goes last.
    std::unique_ptr<ui::Knob> makeKnob (const char* id, bool hero = false)
    {
        auto knob = std::make_unique<ui::Knob> (processor->parameters, id, "LABEL", juce::Colour (0xffe0560a),
                                                "A tip", hero);
        // No parent lays the knob out, so it gets its size here. Drag positions such as (35, 80)
        // and the expected bounds rely on 70 x 149.
        knob->setSize (70, 149);
        return knob;
    }

    std::unique_ptr<PrismKilnAudioProcessor> processor;
};

// Mouse events go straight to this child, without a window or hit testing.
juce::Slider& sliderOf (ui::Knob& knob) { return findChild<juce::Slider> (knob); }
juce::Label& labelOf (ui::Knob& knob)   { return findChild<juce::Label> (knob); }
} // namespace

TEST_F (KnobTest, DoubleClickReturnsToTheDefaultAsOneGestureAndOneUndoStep)
{
    // `moved` has to differ from the default, or the reset would change nothing and leave no undo
    // step: volume, for example, goes from 3 to -6.
    struct Case { const char* id; float moved; float expectedDefault; };
    const Case cases[] = { { ParameterIDs::volume, 3.0f, -6.0f },
                           { ParameterIDs::unison, 6.0f, 3.0f },
                           { ParameterIDs::tilt, 0.7f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The move is ticked into the history before the baseline is read, so the reset is counted
        // apart from it.
        setRealValue (*processor, c.id, c.moved);
        tickHistory (*processor);
        const auto stepsBefore = undoSteps (*processor);

        auto knob = makeKnob (c.id);
        auto& slider = sliderOf (*knob);
        ParameterEventCounter counter (parameter (*processor, c.id));
        const auto centre = slider.getLocalBounds().getCentre().toFloat();

        // The two presses of a double-click come first; the reset arrives after the second release.
        slider.mouseDown (mouseAt (slider, centre));
        slider.mouseUp (mouseAt (slider, centre));
        slider.mouseDown (mouseAt (slider, centre, {}, 2));
        slider.mouseUp (mouseAt (slider, centre, {}, 2));
        // The presses may open and close gestures of their own. Taking the counts here leaves the
        // reset alone to account for the one begin and one end expected below.
        const auto beginsBeforeReset = counter.begins, endsBeforeReset = counter.ends;
        slider.mouseDoubleClick (mouseAt (slider, centre, {}, 2));

        EXPECT_EQ (counter.begins - beginsBeforeReset, 1);
        EXPECT_EQ (counter.ends - endsBeforeReset, 1);
        // Over the whole sequence, presses included, every begin must have its end.
        EXPECT_EQ (counter.begins, counter.ends);
        EXPECT_FLOAT_EQ (realValue (*processor, c.id), c.expectedDefault);
        // The slider must follow the parameter, not just write to it.
        EXPECT_FLOAT_EQ ((float) slider.getValue(), c.expectedDefault);

        tickHistory (*processor);
        EXPECT_EQ (undoSteps (*processor), stepsBefore + 1);

        // One undo has to bring back the moved value, 3 for volume. Had the presses left a step of
        // their own, the count above would be off.
        processor->undoHistory.undo();
        EXPECT_NEAR (realValue (*processor, c.id), c.moved, 1e-5f);
    }
}

TEST_F (KnobTest, AltClickResetsToTheDefaultAsOneGesture)
{
    setRealValue (*processor, ParameterIDs::volume, 2.0f);
    tickHistory (*processor);
    const auto stepsBefore = undoSteps (*processor);

    auto knob = makeKnob (ParameterIDs::volume);
    auto& slider = sliderOf (*knob);
    ParameterEventCounter counter (parameter (*processor, ParameterIDs::volume));
    const auto centre = slider.getLocalBounds().getCentre().toFloat();

    // A single click with Alt held is enough, so no double-click event is sent. The counter is
    // new, so its totals can be compared with 1 directly.
    slider.mouseDown (mouseAt (slider, centre, juce::ModifierKeys::altModifier));
    slider.mouseUp (mouseAt (slider, centre, juce::ModifierKeys::altModifier));

    EXPECT_FLOAT_EQ (realValue (*processor, ParameterIDs::volume), -6.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    tickHistory (*processor);
    EXPECT_EQ (undoSteps (*processor), stepsBefore + 1);
}

TEST_F (KnobTest, ADragIsOneGestureAndOneUndoStep)
{
    // The fixture's tick has already settled the history, so the value and step count can be read
    // at once.
    const auto before = realValue (*processor, ParameterIDs::tone);
    const auto stepsBefore = undoSteps (*processor);
    auto knob = makeKnob (ParameterIDs::tone);
    auto& slider = sliderOf (*knob);
    ParameterEventCounter counter (parameter (*processor, ParameterIDs::tone));

    // Dragging up or to the right turns the knob up.
    slider.mouseDown (mouseAt (slider, { 35.0f, 80.0f }));
    // y falls from 80 to 60, which is upwards on screen. The four moves must share one gesture,
    // although each of them changes the value.
    for (auto y : { 75.0f, 70.0f, 66.0f, 60.0f })
        slider.mouseDrag (mouseAt (slider, { 35.0f, y }));
    slider.mouseUp (mouseAt (slider, { 35.0f, 60.0f }));

    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    // One value per move is the least expected; more are allowed.
    EXPECT_GE (counter.values, 4);
    EXPECT_GT (realValue (*processor, ParameterIDs::tone), before);

    tickHistory (*processor);
    EXPECT_EQ (undoSteps (*processor), stepsBefore + 1);
    // A single undo takes back all four moves, not just the last.
    processor->undoHistory.undo();
    EXPECT_FLOAT_EQ (realValue (*processor, ParameterIDs::tone), before);
}

TEST_F (KnobTest, AKnobDestroyedMidDragEndsOnlyTheGestureItOpened)
{
    // Pressed, the knob has one gesture to close as it goes. Idle, it has none, and an end without
    // a begin would be as wrong as a missing one.
    struct Case { bool pressed; int expectedEnds; };

    for (const auto& c : { Case { true, 1 }, Case { false, 0 } })
    {
        SCOPED_TRACE (c.pressed ? "mid-drag" : "idle");
        auto knob = makeKnob (ParameterIDs::space);
        auto& slider = sliderOf (*knob);
        ParameterEventCounter counter (parameter (*processor, ParameterIDs::space));

        if (c.pressed)
        {
            slider.mouseDown (mouseAt (slider, { 35.0f, 80.0f }));
            slider.mouseDrag (mouseAt (slider, { 35.0f, 50.0f }));
        }

        // Read while the drag's change is still unticked. The single tick below therefore gathers
        // that change and the next one into one step.
        const auto stepsBefore = undoSteps (*processor);
        // The slider reference dangles from here on. The counter watches the parameter, which
        // outlives the knob.
        knob.reset(); // the host closes the window while the button is held

        EXPECT_EQ (counter.begins, c.expectedEnds);
        EXPECT_EQ (counter.ends, c.expectedEnds);

        // A gesture left open would hold back every later undo step for the processor's whole life.
        setRealValue (*processor, ParameterIDs::echo, c.pressed ? 0.4f : 0.6f);
        // Both passes share the processor, so they write different values, 0.4 and then 0.6; the
        // same value twice would leave the second pass without a change to record.
        tickHistory (*processor);
        EXPECT_EQ (undoSteps (*processor), stepsBefore + 1);
    }
}

TEST_F (KnobTest, HeroAndPlainKnobsTakeTheirSizesColoursAndTexts)
{
    struct Case { bool hero; int boxHeight; float fontHeight; juce::uint32 textColour; int labelHeight; };
    // A hero knob has a higher text box and caption, larger type and darker text; the width of the
    // text box and the accent do not depend on it.
    const Case cases[] = { { true, 18, 15.0f, 0xff1c1e22, 20 }, { false, 16, 12.5f, 0xff5f656d, 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hero ? "hero" : "plain");
        auto knob = makeKnob (ParameterIDs::energy, c.hero);
        auto& slider = sliderOf (*knob);
        auto& label = labelOf (*knob);

        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), 80);
        EXPECT_EQ (slider.getTextBoxHeight(), c.boxHeight);
        EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffe0560a));
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxTextColourId), juce::Colour (c.textColour));
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxBackgroundColourId), juce::Colour (0x00000000));
        EXPECT_EQ (slider.getTooltip(), "A tip");
        // The slider shows the parameter's own text rather than a bare number.
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()),
                   parameter (*processor, ParameterIDs::energy).getCurrentValueAsText());

        EXPECT_EQ (label.getText(), "LABEL");
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        EXPECT_TRUE (label.getFont().isBold());
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.fontHeight);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (c.textColour));
        // Both start as true, so a false can only have come from the label.
        bool clicks = true, childClicks = true;
        label.getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
        EXPECT_FALSE (childClicks);

        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 70, c.labelHeight));
        // The slider gets what the caption leaves: 149 - 20 = 129 pixels for a hero knob, 149 - 16
        // = 133 for a plain one.
        EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (0, c.labelHeight, 70, 149 - c.labelHeight));

        // Shorter than its caption, a knob shows only the caption.
        knob->setSize (70, 10);
        // Ten pixels are less than either caption height, so the caption is cut to 10 and the
        // slider's height stops at 0 instead of going negative.
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 70, 10));
        EXPECT_EQ (slider.getHeight(), 0);
    }
}

TEST_F (KnobTest, AnUnknownParameterLeavesAKnobThatWritesNothing)
{
    auto knob = makeKnob ("noSuchParameter");
    auto& slider = sliderOf (*knob);
    // The snapshot is compared as a whole after a drag and a double-click, so a write to some
    // other parameter it holds would show too.
    const auto before = processor->undoHistory.captureSnapshot();

    slider.mouseDown (mouseAt (slider, { 35.0f, 80.0f }));
    slider.mouseDrag (mouseAt (slider, { 35.0f, 20.0f }));
    slider.mouseUp (mouseAt (slider, { 35.0f, 20.0f }));
    slider.mouseDoubleClick (mouseAt (slider, { 35.0f, 20.0f }, {}, 2));

    // Without a parameter there is no default to return to.
    EXPECT_FALSE (slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (labelOf (*knob).getText(), "LABEL");
    EXPECT_EQ (processor->undoHistory.captureSnapshot(), before);
}

TEST_F (KnobTest, HeroAndPlainKnobsAreDrawnWithTheirAccent)
{
    struct Case { const char* name; const char* id; const char* label; juce::uint32 colour; bool hero; int w, h; };
    const Case cases[] = { { "knob-hero", ParameterIDs::energy, "ENERGY", 0xffe0560a, true, 143, 108 },
                           { "knob-plain", ParameterIDs::tone, "TONE", 0xffff7a1a, false, 70, 149 } };
    // Declared outside the loop, so it outlives each knob that wears it.
    ui::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui::Knob knob (processor->parameters, c.id, c.label, juce::Colour (c.colour), "tip", c.hero);
        knob.setLookAndFeel (&lookAndFeel);
        knob.setSize (c.w, c.h);

        const auto image = render (knob, 2.0f);
        keepArtefact (image, c.name);

        // The value arc is drawn in the knob's own colour.
        int accentPixels = 0;
        // Only exact matches count. Pixels blended at the arc's smoothed edges are left out, and
        // more than 20 solid ones are required.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                accentPixels += image.getPixelAt (x, y) == juce::Colour (c.colour) ? 1 : 0;

        EXPECT_GT (accentPixels, 20);
        // The knob lets go of the look while both still exist.
        knob.setLookAndFeel (nullptr);
    }
}
