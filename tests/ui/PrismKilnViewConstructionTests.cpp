/*
 * Opens a view through the ViewTest fixture and compares it with tables written out by hand. The
 * helpers at the top read a control's text and tooltip. The first test feeds them one big table
 * and checks knobs separately, because a knob's caption and tooltip sit on two child components.
 * The later tests look at state: parameters driving sliders, what is visible at the start, the
 * type buttons' radio group, the style menu and the pattern buttons. Knob, type and style rows are
 * matched by position, so their order must follow the view's own lists.
 */
#include "ViewTestSupport.h"

#include "core/generator/StyleTable.h"

#include <string>

using viewtest::ViewTest;

namespace
{
// Searches direct children only and returns the first one of the wanted type in child order, or
// nullptr when there is none. A grandchild is not found.
template <typename Child>
Child* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<Child*> (child))
            return c;
    return nullptr;
}

// Asks for the tooltip through a cross-cast, because juce::Component itself has no tooltip
// interface. The marker text keeps a control that cannot have a tooltip apart from one whose
// tooltip is empty, so a row expecting "" fails for the former.
juce::String tooltipOf (juce::Component& c)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (&c);
    return client != nullptr ? client->getTooltip() : juce::String ("<no tooltip client>");
}

/** What a control shows: a button's or label's text, nothing for the rest. */
juce::String textOf (juce::Component& c)
{
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return button->getButtonText();
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        return label->getText();
    // Sliders and combo boxes end here, so the "" in their rows says nothing about the value or
    // item they currently display.
    return {};
}

// One table row. The control pointer does not own anything, and both texts are raw pointers, so
// the strings behind them must outlive the table.
struct Expected
{
    // An owned string, unlike the two texts, because the type rows build their names on the fly.
    std::string what;
    juce::Component* control;
    const char* text;
    const char* tooltip;
};

// Checks the rows in order. A wrong text or tooltip is reported and the loop goes on, but a null
// control ends it.
void expectTexts (const std::vector<Expected>& table)
{
    for (const auto& e : table)
    {
        // ASSERT_NE returns from this helper, not from the calling test: the remaining rows are
        // skipped while the caller carries on with its next check.
        ASSERT_NE (e.control, nullptr) << e.what;
        // The expected text is wrapped as UTF-8 because juce::String's plain char constructor is
        // meant for ASCII.
        EXPECT_EQ (textOf (*e.control), juce::String (juce::CharPointer_UTF8 (e.text))) << e.what;
        EXPECT_EQ (tooltipOf (*e.control), juce::String (juce::CharPointer_UTF8 (e.tooltip))) << e.what;
    }
}

/** A knob's caption and its slider's tooltip; the caption has none. */
void expectKnob (ui::Knob& knob, const char* caption, const char* tooltip)
{
    // A text box that a juce::Slider creates for its value is a child of the slider, not of the
    // knob, so this direct-child search cannot take it for the caption.
    auto* label = findChild<juce::Label> (knob);
    auto* slider = findChild<juce::Slider> (knob);
    // Both pointers are tested before either is used; a failure leaves the helper early and names
    // the knob by its expected caption.
    ASSERT_TRUE (label != nullptr && slider != nullptr) << caption;
    EXPECT_EQ (label->getText(), caption);
    EXPECT_EQ (slider->getTooltip(), tooltip) << caption;
}
} // namespace

// The texts are those of a newly opened view, so a control whose text or tooltip changes on a
// later tick is listed with its starting value.
TEST_F (ViewTest, EveryControlShowsItsTextAndTooltipWordForWord)
{
    auto v = inspect();
    const char* const pattern = ": click to store the pattern you hear now. Shift-click to empty it. Turn on Chain to play the stored patterns one after another.";
    // The table keeps c_str() pointers into these strings, so the array has to stay alive and
    // unchanged until expectTexts has run.
    const std::string patternTips[] = { std::string ("Pattern memory A") + pattern, std::string ("Pattern memory B") + pattern,
                                        std::string ("Pattern memory C") + pattern, std::string ("Pattern memory D") + pattern };
    std::vector<Expected> table = {
        { "bpm slider", &v.bpmSlider(), "", "Tempo. Drag left/right or double-click to type. With Sync on it follows Ableton's tempo." },
        { "bpm label", &v.bpmLabel(), "", "Following Ableton's tempo. Turn Sync off to set your own." },
        { "sync", &v.syncToggle(), "Sync", "Follow Ableton's tempo automatically" },
        { "key box", &v.keyBox(), "", "Key: notes you play get snapped into this key, and the preview/loop is written in it" },
        { "scale box", &v.scaleBox(), "", "Scale for the key. Chromatic = no snapping" },
        { "snap", &v.keyLockToggle(), "Snap to key", "When on, any MIDI note you play is moved to the nearest note in the key - no wrong notes!" },
        { "link", &v.linkToggle(), "Link", "" }, // its tooltip waits for the fifteenth tick
        { "slice", &v.sliceButton(), "Slice a loop...",
          "Pick one drum loop or groove: Ostrel Prism Weld cuts it into four parts at its hits and puts one in each slot." },
        { "style box", &v.styleBox(), "", "STYLE: pick a genre or mood. Every GENERATE then makes a new variation in that style." },
        { "surprise", &v.surpriseButton(), "Surprise Me", "Pick a random style and make a new sound in it" },
        { "generate", &v.generateButton(), "GENERATE", "Make a brand-new sound from your 4 samples" },
        { "mutate", &v.mutateButton(), "Mutate", "Small random tweaks to the current sound" },
        { "previous", &v.prevButton(), "<", "Previous generated sound" },
        { "next", &v.nextButton(), ">", "Next generated sound" },
        { "blend pad", &v.blendPad(), "", "BLEND: drag the dot towards the samples you want more of. Double-click to centre." },
        { "wave display", &v.waveDisplay(), "", "The fused wave your 4 samples make right now (moves with Blend, Scan and Motion)." },
        { "rate box", &v.rateBox(), "", "Speed of the Motion (synced to tempo)" },
        { "fusion box", &v.fusionBox(), "",
          "How the samples' harmonics are combined: Blend = smooth mix, Multiply = only shared tones, Max = loudest of each" },
        { "rate label", &v.rateLabel(), "Motion Rate", "" },
        { "fusion label", &v.fusionLabel(), "Fusion Mode", "" },
        { "preview", &v.previewButton(), "Play Preview", "Hear the sound play a loop in your key and tempo (no MIDI needed)" },
        { "advanced", &v.advancedButton(), "Advanced", "Show/hide every detailed control" },
        { "loop tile", &v.loopTile(), "", "Drag me onto an Ableton audio track. Click to save the WAV and show it in your file browser." },
        { "one-shot tile", &v.oneShotTile(), "", "Drag me onto an Ableton audio track. Click to save the WAV and show it in your file browser." },
        { "pattern A", &v.patternButton (0), "A", patternTips[0].c_str() },
        { "pattern B", &v.patternButton (1), "B", patternTips[1].c_str() },
        { "pattern C", &v.patternButton (2), "C", patternTips[2].c_str() },
        { "pattern D", &v.patternButton (3), "D", patternTips[3].c_str() },
        { "chain", &v.chainToggle(), "Chain",
          "Song mode: play the stored patterns A > B > C > D in a row (4 bars each). Preview, MIDI out and Drag Loop all use the chain." },
        { "status", &v.statusLabel(), "Drop samples, pick a type, hit GENERATE - then play MIDI or drag the loop into Ableton.", "" },
    };

    // Row j describes typeButton (j), which makes the order part of the check: "Kick" is row 8 and
    // "Perc" row 9. The loop below counts to a literal 13, so adding or removing a type means
    // changing both.
    struct Type { const char* text; const char* tooltip; };
    const Type types[] = {
        { "Bass", "Bass: low, punchy, mono-ish with a sub" },
        { "Lead", "Lead: up-front melody sound" },
        { "Pad", "Pad: wide, slow, lush chords" },
        { "Bell", "Bell: bright, chiming, long ringing tones" },
        { "Bleep", "Bleep: pure, short, simple electronic bleeps" },
        { "Keys", "Keys: piano-like chord stabs" },
        { "Texture", "Texture: evolving atmosphere made mostly from your raw samples" },
        { "Synth", "Synth: classic stacked poly-synth for stabs and chords" },
        { "Kick", "Kick: pitch-dropping kick tuned to your key, with a click cut from your samples" },
        { "Perc", "Perc: tuned toms / bongos / rims built from your samples" },
        { "Hi-Hat", "Hi-Hat: open hi-hat - metallic and sizzling, rings out" },
        { "Closed Hat", "Closed Hat: short, tight closed hi-hat" },
        { "Tops", "Tops: shaker / ride / top-loop grooves made from your samples" },
    };
    for (int j = 0; j < 13; ++j)
        table.push_back ({ "type " + std::to_string (j), &v.typeButton (j), types[j].text, types[j].tooltip });

    // Runs after the type rows have been appended, so the fixed controls and the 13 types go
    // through one pass.
    expectTexts (table);

    expectKnob (v.energyKnob(), "ENERGY", "Energy: low = soft, slow & spacious.  High = punchy, driven, fast movement & rhythmic gating.");
    expectKnob (v.characterKnob(), "DARK / BRIGHT", "Character: how dark or bright the sound is");

    // A local row type for expected values, separate from the ui::Knob component. Row j is
    // compared with knob j of the view's list.
    struct Knob { const char* caption; const char* tooltip; };
    const Knob mainKnobs[] = {
        { "TONE", "Filter: darker <-> brighter" },
        { "TEXTURE", "Mix in grains of your raw samples (0 = pure synth, 100% = pure sample texture)" },
        { "MOTION", "How much the sound moves and evolves (tempo-synced)" },
        { "SPACE", "Reverb + a little delay" },
        { "ECHO", "Tempo-synced echoes (dub techno heaven)" },
        { "DRIVE", "Saturation / grit" },
        { "CRUSH", "Bit-crusher: lo-fi, digital, industrial grit" },
        { "WIDTH", "Stereo width" },
        { "SCAN", "Which moment of your samples to use (start <-> end)" },
        { "VOLUME", "Output volume" },
    };
    const Knob advancedKnobs[] = {
        { "Attack", "Fade-in time (drums: how fast the pitch drops)" },
        { "Decay", "Time to fall to the sustain level (drums: length of the hit)" },
        { "Sustain", "Level while a key is held" },
        { "Release", "Fade-out time after you let go" },
        { "Filter Env", "How much the filter opens on each note (drums: pitch-drop depth)" },
        { "Resonance", "Filter resonance / squelch" },
        { "Sub", "Sine sub-oscillator one octave down (Kick: clean sine body)" },
        { "Unison", "Number of stacked voices" },
        { "Detune", "Spread between unison voices (hats: metallic tone)" },
        { "Gate", "Tempo-synced rhythmic chopping" },
        { "Grain Size", "Length of each sample grain (Texture layer)" },
        { "Spray", "Randomness of grain position & pitch" },
        { "Tilt", "Tilt the harmonics: mellow <-> fizzy" },
        { "Octave", "Shift everything up/down in octaves" },
    };
    // The loops below take their bounds from the tables and index the view's vectors, so a shorter
    // vector would be read past its end. These asserts stop the test first.
    ASSERT_EQ (v.mainKnobs().size(), std::size (mainKnobs));
    ASSERT_EQ (v.advancedKnobs().size(), std::size (advancedKnobs));
    for (size_t j = 0; j < std::size (mainKnobs); ++j)
        expectKnob (*v.mainKnobs()[j], mainKnobs[j].caption, mainKnobs[j].tooltip);
    for (size_t j = 0; j < std::size (advancedKnobs); ++j)
        expectKnob (*v.advancedKnobs()[j], advancedKnobs[j].caption, advancedKnobs[j].tooltip);
}

TEST_F (ViewTest, TheKnobsMoveTheirOwnParameters)
{
    // Each knob's slider is bound to the parameter its caption names: moving the parameter
    // moves exactly that slider.
    auto v = inspect();
    // Pairs a knob with a parameter ID. The pointer is borrowed from the view, so the view has to
    // stay open while the cases are used.
    struct Case { ui::Knob* knob; const char* id; };
    std::vector<Case> cases = { { &v.energyKnob(), "energy" }, { &v.characterKnob(), "character" } };
    // IDs in the order of the view's knob lists. Some differ from the captions: MOTION is driven
    // by "movement", SCAN by "position" and, in the second list, Filter Env by "envAmount".
    const char* const mainIds[] = { "tone", "texture", "movement", "space", "echo", "drive", "crush", "width", "position", "volume" };
    const char* const advancedIds[] = { "attack", "decay", "sustain", "release", "envAmount", "resonance", "sub",
                                        "unison", "detune", "gate", "grainSize", "spray", "tilt", "octave" };
    for (size_t j = 0; j < std::size (mainIds); ++j)
        cases.push_back ({ v.mainKnobs()[j].get(), mainIds[j] });
    for (size_t j = 0; j < std::size (advancedIds); ++j)
        cases.push_back ({ v.advancedKnobs()[j].get(), advancedIds[j] });

    for (const auto& c : cases)
    {
        auto* parameter = processor->parameters.getParameter (c.id);
        // setValueNotifyingHost takes a normalised value, so 0 and 1 are the two ends whatever the
        // parameter's real range. The slider is read on the next line with no message loop in
        // between, so its update has to arrive synchronously.
        parameter->setValueNotifyingHost (0.0f);
        const auto low = findChild<juce::Slider> (*c.knob)->getValue();
        parameter->setValueNotifyingHost (1.0f);
        const auto high = findChild<juce::Slider> (*c.knob)->getValue();
        // convertFrom0to1 turns the normalised ends into real units, which is what the slider
        // holds. Checking both ends catches a slider that stays put, and the comparison is exact,
        // so slider and parameter must share the same range.
        EXPECT_EQ (low, parameter->convertFrom0to1 (0.0f)) << c.id;
        EXPECT_EQ (high, parameter->convertFrom0to1 (1.0f)) << c.id;
    }
}

TEST_F (ViewTest, StartsWithEverythingShownButTheLiveTempoAndTheAdvancedPanel)
{
    auto v = inspect();
    for (auto* child : view().getChildren())
    {
        // The tempo label shares its place with the tempo slider, the panel opens on request, and
        // a tooltip window appears only while showing a tip. Any other direct child must be
        // visible, so a new child that starts hidden has to be added to this condition.
        if (child == &v.bpmLabel() || child == &v.advancedPanel() || dynamic_cast<juce::TooltipWindow*> (child) != nullptr)
            EXPECT_FALSE (child->isVisible()) << child->getName();
        else
            EXPECT_TRUE (child->isVisible()) << typeid (*child).name() << " " << textOf (*child);
    }
    EXPECT_FALSE (v.advancedButton().getToggleState());
    // The 14 knobs plus the rate and fusion boxes with a label each, 18 children in total.
    EXPECT_EQ (v.advancedPanel().getNumChildComponents(), 14 + 4);
    EXPECT_EQ (v.advancedPanel().getParentComponent(), &view());

    // The first tick ran inside the constructor: the style box shows the current style.
    EXPECT_EQ (v.timerTicks(), 1);
    // Menu IDs are the style index plus one, because a juce::ComboBox uses 0 for "nothing
    // selected". Style 0 therefore has ID 1.
    EXPECT_EQ (v.styleBox().getSelectedId(), (int) rawValue ("style") + 1);
    EXPECT_TRUE (view().isTimerRunning());
    // In milliseconds, so about 30 ticks a second. Behaviour that counts ticks, such as Link's
    // delayed tooltip, changes its timing with this number.
    EXPECT_EQ (view().getTimerInterval(), 33);
}

TEST_F (ViewTest, TheTypeButtonsAreOneRadioGroup)
{
    auto v = inspect();
    for (int j = 0; j < 13; ++j)
    {
        // JUCE switches off the other buttons of a group only if they share a non-zero group ID
        // and a parent. The toggling flag is what lets a click turn a button on at all.
        EXPECT_EQ (v.typeButton (j).getRadioGroupId(), 1001);
        EXPECT_TRUE (v.typeButton (j).getClickingTogglesState());
    }

    // Counts instead of naming a button, so the test does not depend on which type is the starting
    // one.
    int on = 0;
    for (int j = 0; j < 13; ++j)
        on += v.typeButton (j).getToggleState() ? 1 : 0;
    EXPECT_EQ (on, 1);

    viewtest::click (v.typeButton (9));
    for (int j = 0; j < 13; ++j)
        EXPECT_EQ (v.typeButton (j).getToggleState(), j == 9) << j;
    // The parameter stores the button's index as a float, so the click must have reached the
    // processor as well as the button.
    EXPECT_EQ (rawValue ("type"), 9.0f);
}

TEST_F (ViewTest, TheStyleBoxHasHeadingsAndSeparatorsWithoutIds)
{
    auto* menu = inspect().styleBox().getRootMenu();
    struct Entry { bool separator, heading; int id; juce::String text; };
    std::vector<Entry> entries;
    // Without a further argument the iterator stays on the top level of the menu, so entries
    // inside a sub-menu would not be listed.
    for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.isSeparator, item.isSectionHeader, item.itemID, item.text });
    }

    const auto& styles = getStyleTable();
    ASSERT_EQ (styles.size(), 19u);
    // The expected menu has 23 entries: the free style, a separator and a heading, styles 1 to 11,
    // another separator and heading, then styles 12 to 18. Separators and headings carry ID 0, so
    // the selectable IDs run from 1 to 19 without a gap; style 12, for instance, has ID 13 despite
    // the heading before it.
    std::vector<Entry> expected = { { false, false, 1, "Free (no style)" }, { true, false, 0, "" }, { false, true, 0, "TECHNO" } };
    for (int j = 1; j <= 11; ++j)
        expected.push_back ({ false, false, j + 1, styles[(size_t) j].name });
    expected.push_back ({ true, false, 0, "" });
    expected.push_back ({ false, true, 0, "MOOD" });
    for (int j = 12; j <= 18; ++j)
        expected.push_back ({ false, false, j + 1, styles[(size_t) j].name });

    // Equal sizes are required before the loop indexes both lists with one counter.
    ASSERT_EQ (entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (entries[i].separator, expected[i].separator) << i;
        EXPECT_EQ (entries[i].heading, expected[i].heading) << i;
        EXPECT_EQ (entries[i].id, expected[i].id) << i;
        EXPECT_EQ (entries[i].text, expected[i].text) << i;
    }
    // The group names in the style table must change at the same indices where the menu places its
    // headings, 1 and 12.
    EXPECT_EQ (juce::String (styles[1].group), "TECHNO");
    EXPECT_EQ (juce::String (styles[12].group), "MOOD");
}

TEST_F (ViewTest, ThePatternButtonsShowTheMemoriesAndNeverToggleByThemselves)
{
    // The processor is changed first and the editor reopened afterwards, so the new view has to
    // pick up existing state while it is being built. The processor outlives the editor.
    processor->storePatternInSlot (2);
    processor->chainEnabled = true;
    closeEditor();
    openEditor();

    auto v = inspect();
    for (int j = 0; j < 4; ++j)
    {
        // With click toggling off, the lit state is left to mean "this memory holds a pattern";
        // here that is index 2, button C.
        EXPECT_FALSE (v.patternButton (j).getClickingTogglesState()) << j;
        EXPECT_EQ (v.patternButton (j).getToggleState(), j == 2) << j;
    }
    EXPECT_TRUE (v.chainToggle().getToggleState());
}
