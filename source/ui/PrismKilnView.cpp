/*
 * Builds the instrument window's controls, ties them to the processor and holds the small
 * operations the click handlers share. The constructor runs the build steps from the header down
 * to the play row, then lays everything out and starts the polling timer. Controls that mirror one
 * parameter get an attachment, which carries the value both ways. The style box, the type buttons,
 * the pattern buttons and the chain toggle have none: they act through handlers and are brought up
 * to date by separate code. Tables at the top describe the knobs and type tooltips, and their
 * order is the order in which the controls are made.
 */
#include "ui/PrismKilnView.h"

#include "core/generator/StyleTable.h"
#include "core/processor/Parameters.h"
#include "core/processor/PrismKilnAudioProcessor.h"
#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"

namespace
{
// Matched to the type buttons by position alone, so a new sound type needs its text at the same
// index as its name. The array size catches a surplus entry at compile time, but a short list
// compiles and leaves null pointers at its end.
const char* const typeTooltips[PrismKilnView::numTypes] = {
    "Bass: low, punchy, mono-ish with a sub",
    "Lead: up-front melody sound",
    "Pad: wide, slow, lush chords",
    "Bell: bright, chiming, long ringing tones",
    "Bleep: pure, short, simple electronic bleeps",
    "Keys: piano-like chord stabs",
    "Texture: evolving atmosphere made mostly from your raw samples",
    "Synth: classic stacked poly-synth for stabs and chords",
    "Kick: pitch-dropping kick tuned to your key, with a click cut from your samples",
    "Perc: tuned toms / bongos / rims built from your samples",
    "Hi-Hat: open hi-hat - metallic and sizzling, rings out",
    "Closed Hat: short, tight closed hi-hat",
    "Tops: shaker / ride / top-loop grooves made from your samples",
};

// In layout order: two rows of five beside the pad.
const ui::KnobSpec mainKnobSpecs[] = {
    { "tone", "TONE", 0xffff7a1a, "Filter: darker <-> brighter" },
    { "texture", "TEXTURE", 0xffffa64d, "Mix in grains of your raw samples (0 = pure synth, 100% = pure sample texture)" },
    { "movement", "MOTION", 0xffc8cdd3, "How much the sound moves and evolves (tempo-synced)" },
    { "space", "SPACE", 0xffc8cdd3, "Reverb + a little delay" },
    { "echo", "ECHO", 0xffc8cdd3, "Tempo-synced echoes (dub techno heaven)" },
    { "drive", "DRIVE", 0xffe0560a, "Saturation / grit" },
    { "crush", "CRUSH", 0xffe0560a, "Bit-crusher: lo-fi, digital, industrial grit" },
    { "width", "WIDTH", 0xffc8cdd3, "Stereo width" },
    { "position", "SCAN", 0xffffa64d, "Which moment of your samples to use (start <-> end)" },
    { "volume", "VOLUME", 0xfff1f2f4, "Output volume" },
};

// In layout order: two rows of seven on the advanced panel.
const ui::KnobSpec advancedKnobSpecs[] = {
    { "attack", "Attack", 0xffff7a1a, "Fade-in time (drums: how fast the pitch drops)" },
    { "decay", "Decay", 0xffff7a1a, "Time to fall to the sustain level (drums: length of the hit)" },
    { "sustain", "Sustain", 0xffff7a1a, "Level while a key is held" },
    { "release", "Release", 0xffff7a1a, "Fade-out time after you let go" },
    { "envAmount", "Filter Env", 0xffe0560a, "How much the filter opens on each note (drums: pitch-drop depth)" },
    { "resonance", "Resonance", 0xffe0560a, "Filter resonance / squelch" },
    { "sub", "Sub", 0xffe0560a, "Sine sub-oscillator one octave down (Kick: clean sine body)" },
    { "unison", "Unison", 0xffc8cdd3, "Number of stacked voices" },
    { "detune", "Detune", 0xffc8cdd3, "Spread between unison voices (hats: metallic tone)" },
    { "gate", "Gate", 0xffffa64d, "Tempo-synced rhythmic chopping" },
    { "grainSize", "Grain Size", 0xffc8cdd3, "Length of each sample grain (Texture layer)" },
    { "spray", "Spray", 0xffc8cdd3, "Randomness of grain position & pitch" },
    { "tilt", "Tilt", 0xffffa64d, "Tilt the harmonics: mellow <-> fizzy" },
    { "octave", "Octave", 0xfff1f2f4, "Shift everything up/down in octaves" },
};

using namespace ui::palette;


// Turns one row of either knob table into a knob bound to its parameter. The caller owns the
// result and still has to add it to a parent.
std::unique_ptr<ui::Knob> makeKnob (juce::AudioProcessorValueTreeState& parameters, const ui::KnobSpec& spec)
{
    return std::make_unique<ui::Knob> (parameters, spec.parameterId, spec.label, juce::Colour (spec.colour), spec.tooltip);
}
} // namespace

// The tile callbacks capture this while later members, such as the status label, are not
// constructed yet. That works because they are only stored here and need those members when they
// are called.
PrismKilnView::PrismKilnView (PrismKilnAudioProcessor& processorToShow)
    : processor (processorToShow),
      historyBar (processorToShow.undoHistory),
      blendPad (processorToShow),
      waveDisplay (processorToShow),
      loopTile ("Drag Loop", "4 bars, in key & tempo", juce::Colour (lightOutline),
                [this] { return renderLoop(); }, [this] (const juce::String& text) { setStatus (text); }),
      oneShotTile ("Drag One-Shot", "single note to chop/sample", juce::Colour (accent),
                   [this] { return renderOneShot(); }, [this] (const juce::String& text) { setStatus (text); })
{
    // Before any control is configured, so every child inherits it.
    setLookAndFeel (&lookAndFeel);

    // The order of these calls is also the stacking order, because a child added later lies in
    // front. The advanced panel has to follow the shape column, or it would open behind the pad,
    // the wave display and the main knobs it is meant to cover.
    buildHeader();
    buildSampleRow();
    buildStyleColumn();
    buildShapeColumn();
    buildAdvancedPanel();
    buildPlayRow();

    // The processor outlives the window and may already hold patterns, so the lights are taken
    // from it as soon as the buttons exist.
    updatePatternButtons();
    addAndMakeVisible (historyBar);
    linkAttachment = std::make_unique<ButtonAttachment> (processor.parameters, ParameterIDs::link, linkToggle);
    addAndMakeVisible (linkToggle); // its tooltip waits for the timer

    // The first change of size calls resized() at once, so this comes after the build steps: until
    // they have run, the slot and knob pointers are null or their vectors empty.
    setSize (viewWidth, viewHeight);
    startTimer (timerPeriodMs);
    timerCallback(); // so the first paint is already current
}

PrismKilnView::~PrismKilnView()
{
    // No tick may run on a half-destroyed view, and no child may still refer to the look
    // and feel when that member goes.
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
void PrismKilnView::buildHeader()
{
    bpmSlider.setSliderStyle (juce::Slider::LinearBar);
    bpmSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 70, 30);
    bpmSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (darkText));
    bpmSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (transparent));
    bpmSlider.setTooltip ("Tempo. Drag left/right or double-click to type. With Sync on it follows Ableton's tempo.");
    // The attachment gives the slider its range and current value from the parameter, which is why
    // no range is set above.
    bpmAttachment = std::make_unique<SliderAttachment> (processor.parameters, ParameterIDs::bpm, bpmSlider);
    addAndMakeVisible (bpmSlider);

    // Empty until the timer finds the host tempo followed.
    bpmLabel.setJustificationType (juce::Justification::centred);
    bpmLabel.setFont (ui::makeFont (15.0f, juce::Font::bold));
    bpmLabel.setColour (juce::Label::backgroundColourId, juce::Colour (controlGrey));
    bpmLabel.setTooltip ("Following Ableton's tempo. Turn Sync off to set your own.");
    // Added without being made visible, unlike the slider, so the editable tempo is what the
    // window starts with.
    addChildComponent (bpmLabel);

    syncToggle.setTooltip ("Follow Ableton's tempo automatically");
    syncAttachment = std::make_unique<ButtonAttachment> (processor.parameters, ParameterIDs::sync, syncToggle);
    addAndMakeVisible (syncToggle);

    // The items must be in the box before its attachment is made, because the attachment selects
    // the current choice straight away. It also maps by item count: in a box of 12 items a
    // normalised 3/11 becomes 3/11 * 11 = index 3. A list whose length differs from the
    // parameter's number of choices would therefore select wrong entries.
    fillChoiceBox (keyBox, getKeyNames(), "Key: notes you play get snapped into this key, and the preview/loop is written in it");
    keyAttachment = std::make_unique<ComboBoxAttachment> (processor.parameters, ParameterIDs::key, keyBox);
    addAndMakeVisible (keyBox);

    fillChoiceBox (scaleBox, getScaleNames(), "Scale for the key. Chromatic = no snapping");
    scaleAttachment = std::make_unique<ComboBoxAttachment> (processor.parameters, ParameterIDs::scale, scaleBox);
    addAndMakeVisible (scaleBox);

    keyLockToggle.setTooltip ("When on, any MIDI note you play is moved to the nearest note in the key - no wrong notes!");
    keyLockAttachment = std::make_unique<ButtonAttachment> (processor.parameters, ParameterIDs::keyLock, keyLockToggle);
    addAndMakeVisible (keyLockToggle);
}

void PrismKilnView::buildSampleRow()
{
    for (int i = 0; i < (int) sampleSlots.size(); ++i)
    {
        // A reference to the array element, so the assignment below fills the member itself. The
        // index passed to the slot is its position in the row, counted from 0.
        auto& slot = sampleSlots[(size_t) i];
        slot = std::make_unique<ui::SampleSlot> (processor, i, [this] (const juce::String& text) { setStatus (text); });
        addAndMakeVisible (*slot);
    }
}

// Style and sound type have handlers instead of attachments, so a change of either parameter from
// elsewhere, such as host automation, reaches these controls through the timer.
void PrismKilnView::buildStyleColumn()
{
    fillStyleBox();
    styleBox.setTooltip ("STYLE: pick a genre or mood. Every GENERATE then makes a new variation in that style.");
    styleBox.onChange = [this] { styleChanged(); };
    addAndMakeVisible (styleBox); // nothing selected until the first tick

    surpriseButton.setTooltip ("Pick a random style and make a new sound in it");
    surpriseButton.onClick = [this] { surpriseClicked(); };
    addAndMakeVisible (surpriseButton);

    for (int j = 0; j < numTypes; ++j)
    {
        auto& button = typeButtons[j];
        button.setButtonText (getSoundTypeNames()[j]);
        // Turning one button on turns off its siblings with the same group id, so at most one type
        // is lit. Clicking the lit button leaves it on but still calls its handler.
        button.setRadioGroupId (typeRadioGroup);
        button.setClickingTogglesState (true);
        // j is captured by value because the click comes long after the loop variable is gone.
        button.onClick = [this, j] { typeClicked (j); };
        addAndMakeVisible (button);
    }
    for (int j = 0; j < numTypes; ++j)
        typeButtons[j].setTooltip (typeTooltips[j]);

    // This knob and the next are made directly because they pass a final true that makeKnob does
    // not.
    energyKnob = std::make_unique<ui::Knob> (processor.parameters, ParameterIDs::energy, "ENERGY", juce::Colour (0xffe0560a),
                                             "Energy: low = soft, slow & spacious.  High = punchy, driven, fast movement & rhythmic gating.",
                                             true);
    characterKnob = std::make_unique<ui::Knob> (processor.parameters, ParameterIDs::character, "DARK / BRIGHT",
                                                juce::Colour (0xffffa64d), "Character: how dark or bright the sound is", true);
    addAndMakeVisible (*energyKnob);
    addAndMakeVisible (*characterKnob);

    // The look and feel draws a "hero" button as the large accent pill.
    generateButton.getProperties().set ("hero", true);
    generateButton.setTooltip ("Make a brand-new sound from your 4 samples");
    generateButton.onClick = [this] { generateClicked(); };
    addAndMakeVisible (generateButton);

    mutateButton.setTooltip ("Small random tweaks to the current sound");
    prevButton.setTooltip ("Previous generated sound");
    nextButton.setTooltip ("Next generated sound");
    mutateButton.onClick = [this] { mutateClicked(); };
    prevButton.onClick = [this] { previousClicked(); };
    nextButton.onClick = [this] { nextClicked(); };
    addAndMakeVisible (mutateButton);
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);

    soundLabel.setJustificationType (juce::Justification::centred);
    soundLabel.setFont (ui::makeFont (14.0f, juce::Font::bold));
    soundLabel.setColour (juce::Label::textColourId, juce::Colour (accent));
    addAndMakeVisible (soundLabel);
}

void PrismKilnView::buildShapeColumn()
{
    addAndMakeVisible (blendPad);
    addAndMakeVisible (waveDisplay);

    for (const auto& spec : mainKnobSpecs)
    {
        // The vector holds pointers, so when it grows the knobs stay at their addresses and the
        // parent's references to them remain valid. A knob's index here is its row in the table.
        mainKnobs.push_back (makeKnob (processor.parameters, spec));
        addAndMakeVisible (*mainKnobs.back());
    }
}

void PrismKilnView::buildAdvancedPanel()
{
    for (const auto& spec : advancedKnobSpecs)
    {
        advancedKnobs.push_back (makeKnob (processor.parameters, spec));
        // The knobs are children of the panel and not of the view, so they appear and vanish with
        // it and their bounds count from the panel's corner. The view's vector still owns them.
        advancedPanel.addAndMakeVisible (*advancedKnobs.back());
    }

    fillChoiceBox (rateBox, getMotionRateNames(), "Speed of the Motion (synced to tempo)");
    rateAttachment = std::make_unique<ComboBoxAttachment> (processor.parameters, ParameterIDs::rate, rateBox);
    fillChoiceBox (fusionBox, getFusionModeNames(),
                   "How the samples' harmonics are combined: Blend = smooth mix, Multiply = only shared tones, Max = loudest of each");
    fusionAttachment = std::make_unique<ComboBoxAttachment> (processor.parameters, ParameterIDs::fusion, fusionBox);

    for (auto* label : { &rateLabel, &fusionLabel })
    {
        label->setFont (ui::makeFont (12.5f, juce::Font::bold));
        label->setColour (juce::Label::textColourId, juce::Colour (secondaryText));
        label->setJustificationType (juce::Justification::centredRight);
        advancedPanel.addAndMakeVisible (*label);
    }
    rateLabel.setText ("Motion Rate", juce::dontSendNotification);
    fusionLabel.setText ("Fusion Mode", juce::dontSendNotification);

    advancedPanel.addAndMakeVisible (rateBox);
    advancedPanel.addAndMakeVisible (fusionBox);
    // Added hidden, in agreement with the Advanced button, which starts switched off.
    addChildComponent (advancedPanel);
}

void PrismKilnView::buildPlayRow()
{
    // The button flips its state before onClick runs, so the handler sees the new state and not
    // the one before the click.
    previewButton.setClickingTogglesState (true);
    previewButton.setTooltip ("Hear the sound play a loop in your key and tempo (no MIDI needed)");
    previewButton.onClick = [this] { previewClicked(); };
    addAndMakeVisible (previewButton);

    advancedButton.setClickingTogglesState (true);
    advancedButton.setTooltip ("Show/hide every detailed control");
    advancedButton.onClick = [this] { advancedClicked(); };
    addAndMakeVisible (advancedButton);
    addAndMakeVisible (loopTile);
    addAndMakeVisible (oneShotTile);

    statusLabel.setFont (ui::makeFont (13.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (secondaryText));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    // A long message is squeezed to as little as 70% of its normal width before it is cut short
    // with an ellipsis.
    statusLabel.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (statusLabel);
    statusLabel.setText ("Drop samples, pick a type, hit GENERATE - then play MIDI or drag the loop into Ableton.",
                         juce::dontSendNotification);

    sliceButton.setTooltip ("Pick one drum loop or groove: Ostrel Prism Weld cuts it into four parts at its hits and puts one in each slot.");
    sliceButton.onClick = [this] { sliceClicked(); };
    addAndMakeVisible (sliceButton);

    // Not toggled by a click: only updatePatternButtons lights them.
    for (int j = 0; j < numPatternMemories; ++j)
    {
        // Counts up from 'A', so j = 2 gives "C". The cast is needed because 'A' + j is an int.
        const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + j));
        auto& button = patternButtons[j];
        button.setButtonText (letter);
        button.setTooltip ("Pattern memory " + letter
                           + ": click to store the pattern you hear now. Shift-click to empty it. Turn on Chain to play the stored patterns one after another.");
        button.onClick = [this, j] { patternClicked (j); };
        addAndMakeVisible (button);
    }

    // The toggle flips itself on a click, but the chain setting is a plain processor member and
    // not a parameter. It needs the handler for one direction and updatePatternButtons for the
    // other.
    chainToggle.setTooltip ("Song mode: play the stored patterns A > B > C > D in a row (4 bars each). Preview, MIDI out and Drag Loop all use the chain.");
    chainToggle.onClick = [this] { chainClicked(); };
    addAndMakeVisible (chainToggle);
}

void PrismKilnView::fillStyleBox()
{
    // A heading (after a separator) wherever the group word changes to a new, non-empty one.
    // Headings and separators carry no id, so the ids stay style index + 1.
    const auto& styles = getStyleTable();
    juce::String group;

    for (int j = 0; j < (int) styles.size(); ++j)
    {
        const juce::String styleGroup (styles[(size_t) j].group);

        // With the groups "", "A", "A", "B", headings go before the second and fourth rows only,
        // while the ids still run 1, 2, 3, 4.
        if (styleGroup != group && styleGroup.isNotEmpty())
        {
            styleBox.addSeparator();
            styleBox.addSectionHeading (styleGroup);
        }

        // An empty group is remembered too, so a group that resumes after an ungrouped row gets
        // its heading again.
        group = styleGroup;
        // Ids start at 1 because a combo box uses 0 for "nothing selected". Row 0 shows a fixed
        // text in place of its name in the table.
        styleBox.addItem (j == 0 ? juce::String ("Free (no style)") : juce::String (styles[(size_t) j].name), j + 1);
    }
}

//==============================================================================
void PrismKilnView::setStatus (const juce::String& text)
{
    // Replaces whatever was shown; messages are not queued, so the last one wins.
    statusLabel.setText (text, juce::dontSendNotification);
}

void PrismKilnView::setTypeIndex (int index)
{
    setChoiceParameter (ParameterIDs::type, index);
}

// Changes only the parameter. The style box is not touched here and catches up on a timer tick.
void PrismKilnView::setStyleIndex (int index)
{
    setChoiceParameter (ParameterIDs::style, index);
}

// Sets a choice parameter by its index, as if the user had picked it. An id the processor does not
// know is ignored without a message.
void PrismKilnView::setChoiceParameter (const char* parameterId, int index)
{
    auto* parameter = processor.parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    // One gesture, so the host and the undo history see one user change.
    parameter->beginChangeGesture();
    // The host expects a value from 0 to 1, so the index is converted first: index 3 of 13 choices
    // becomes 3 / 12 = 0.25.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    parameter->endChangeGesture();
}

// Appends to the box without clearing it, so it is meant to run once per box: a second call would
// add the same ids again.
void PrismKilnView::fillChoiceBox (juce::ComboBox& box, const juce::StringArray& items, const juce::String& tooltip)
{
    box.addItemList (items, 1); // ids from 1, so id - 1 is the choice index
    box.setTooltip (tooltip);
}

void PrismKilnView::updatePatternButtons()
{
    // Held until the function returns, so the four lights and the chain toggle all show the same
    // state even if the host loads another one meanwhile.
    const auto lock = processor.lockMessageSide();

    // A memory is lit when it holds a pattern. The change is made without notification because a
    // notifying one would run the button's onClick, and a mere refresh would then act like a click
    // on that memory.
    for (int i = 0; i < numPatternMemories; ++i)
        patternButtons[i].setToggleState (! processor.patterns[(size_t) i].empty(), juce::dontSendNotification);

    chainToggle.setToggleState (processor.chainEnabled, juce::dontSendNotification);
}
