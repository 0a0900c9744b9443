/*
 * Draws buttons, toggles, a combo box and sliders in set states under ui::LookAndFeel and saves
 * the pictures for a person to look at. A test fills a Sheet through add, adjusts the control it
 * gets back where needed, and hands the sheet to keep, which renders and saves it. The checks
 * cover the image width and that a file exists, not the pixels. The last test paints its own
 * component and needs no Sheet.
 */
#include "support/UiTestSupport.h"
#include "ui/DrawingHelpers.h"
#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
/** A page-grey sheet that lays its controls out in one row and wears the instrument's look. */
class Sheet : public juce::Component
{
public:
    explicit Sheet (int rowHeight) : height (rowHeight) { setLookAndFeel (&lnf); }
    ~Sheet() override
    {
        controls.clear();
        // The base Component outlives the member lnf, so it has to let go of the look before the
        // members are destroyed.
        setLookAndFeel (nullptr);
    }

    // A template, so that the caller gets the control back as its own type and can go on with
    // calls such as setToggleState.
    template <typename Control>
    Control& add (std::unique_ptr<Control> control, int width)
    {
        auto& c = *control;
        c.setBounds (x, 12, width, height);
        addAndMakeVisible (c);
        // The sheet grows with its row: after a first control 96 wide, x is 12 + 96 + 14 = 122,
        // both the sheet's width and the next control's left edge.
        x += width + 14;
        setSize (x, height + 24);
        // Only the pointer moves; the control stays where it is on the heap, so c remains valid
        // for the caller.
        controls.push_back (std::move (control));
        return c;
    }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }

private:
    ui::LookAndFeel lnf;
    int height, x = 12;
    std::vector<std::unique_ptr<juce::Component>> controls;
};

/** Saves the sheet at twice its size, for a closer look, and checks that something was drawn. */
void keep (Sheet& sheet, const char* name)
{
    const auto image = uitest::render (sheet, 2.0f);
    // A failed ASSERT leaves keep, not the calling test, so a wrong width skips the saving and the
    // test goes on. The first pills sheet is 850 wide, so its image must be 1700.
    ASSERT_EQ (image.getWidth(), sheet.getWidth() * 2);
    EXPECT_TRUE (uitest::saveArtefact (image, name).existsAsFile()) << name;
}

std::unique_ptr<juce::TextButton> textButton (const char* text, juce::Button::ButtonState state = juce::Button::buttonNormal)
{
    auto b = std::make_unique<juce::TextButton> (text);
    b->setState (state);
    return b;
}

TEST (LookArtefacts, Pills)
{
    Sheet sheet (34);
    sheet.add (textButton ("Off"), 96);
    sheet.add (textButton ("Hover", juce::Button::buttonOver), 96);
    sheet.add (textButton ("Pressed", juce::Button::buttonDown), 96);
    sheet.add (textButton ("On"), 96).setToggleState (true, juce::dontSendNotification);
    sheet.add (textButton ("GENERATE"), 140).getProperties().set ("hero", true);
    sheet.add (textButton ("Disabled"), 96).setEnabled (false);
    sheet.add (textButton ("A very long text that shrinks"), 120);
    keep (sheet, "pills");

    Sheet small (24); // the pattern buttons' height: no grip
    small.add (textButton ("A"), 40);
    small.add (textButton ("B"), 40).setToggleState (true, juce::dontSendNotification);
    small.add (textButton ("Chain"), 70);
    keep (small, "pills-small");
}

TEST (LookArtefacts, Toggles)
{
    Sheet sheet (30);
    sheet.add (std::make_unique<juce::ToggleButton> ("Link"), 110);
    sheet.add (std::make_unique<juce::ToggleButton> ("Sync"), 110).setToggleState (true, juce::dontSendNotification);
    sheet.add (std::make_unique<juce::ToggleButton> ("Snap To Key"), 140).setState (juce::Button::buttonOver);
    sheet.add (std::make_unique<juce::ToggleButton> ("Off"), 110).setEnabled (false);
    sheet.add (std::make_unique<juce::ToggleButton> ("Narrow"), 20);
    keep (sheet, "toggles");
}

TEST (LookArtefacts, ComboBoxAndBarSlider)
{
    Sheet sheet (34);
    auto box = std::make_unique<juce::ComboBox>();
    box->addItem ("Hypnotic", 1);
    box->addItem ("Dub Techno", 2);
    box->setSelectedId (1, juce::dontSendNotification);
    sheet.add (std::move (box), 200);

    auto bpm = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    // The range comes first because setValue clamps to the range in force. 128 then lies at 68 /
    // 140, just under half of the bar.
    bpm->setRange (60.0, 200.0, 1.0);
    bpm->setValue (128.0, juce::dontSendNotification);
    sheet.add (std::move (bpm), 160);
    keep (sheet, "combo-box-and-bar-slider");
}

TEST (LookArtefacts, Knobs)
{
    struct Knob { double minimum, maximum, value; bool enabled; juce::uint32 colour; };
    // Along their ranges the values lie at 0.7, 0.75, 0.2, 0.8 and 0.4; the fourth is 24 / 30.
    const Knob knobs[] = {
        { 0.0, 1.0, 0.7, true, 0xffff7a1a },    // unipolar
        { -2.0, 2.0, 1.0, true, 0xff8d939a },   // bipolar, above its centre
        { -1.0, 1.0, -0.6, true, 0xffffb054 },  // bipolar, below
        { -24.0, 6.0, 0.0, true, 0xffff7a1a },  // at its centre mark, which is not the middle
        { 0.0, 1.0, 0.4, false, 0xffff7a1a },   // disabled
    };

    Sheet sheet (90);
    for (const auto& k : knobs)
    {
        auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider->setRange (k.minimum, k.maximum);
        slider->setValue (k.value, juce::dontSendNotification);
        slider->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (k.colour));
        slider->setEnabled (k.enabled);
        sheet.add (std::move (slider), 90);
    }
    keep (sheet, "knobs");
}

TEST (LookArtefacts, PanelAndSlotColours)
{
    struct Shapes : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (uitest::page);
            ui::drawPanel (g, { 12.0f, 12.0f, 160.0f, 90.0f }, 10.0f);

            for (int slot = 0; slot < 4; ++slot)
            {
                g.setColour (ui::slotColour (slot));
                g.fillEllipse (200.0f + 34.0f * (float) slot, 40.0f, 24.0f, 24.0f);
            }
        }
    } shapes;
    // The panel's 90 plus 12 above and below gives 114; the last circle spans 302 to 326, within
    // 350.
    shapes.setSize (350, 114);
    EXPECT_TRUE (uitest::saveArtefact (uitest::render (shapes, 2.0f), "panel-and-slot-colours").existsAsFile());
}
} // namespace
