#pragma once

#include "kit/KilnHistoryBar.h"
#include "ui/DragTile.h"
#include "ui/Knob.h"
#include "ui/LookAndFeel.h"
#include "ui/SampleSlot.h"
#include "ui/WaveDisplay.h"
#include "ui/XYPad.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class PrismKilnAudioProcessor;

/** The instrument's whole window at its logical size of 1080 x 750: header, the four sample
    slots, style and sound-type choice, GENERATE and the seed history, the blend pad, the wave
    display, the knobs, the advanced panel, pattern memories, preview, the render tiles and the
    status line. The editor scales it; its own layout never changes.

    The processor never calls in: a 33 ms timer copies into the controls what no attachment
    carries. Every action reports through the one status line. All of it runs on the message
    thread, and whatever reads or changes the processor's message-side members holds the
    processor's message-side lock for its whole run, because a host may load a state on its own
    thread at any time.

    The members are declared in construction order: attachments after the controls they bind,
    so they go first; the look and feel first of all, so it outlives every control. */
class PrismKilnView : public juce::Component,
                      public juce::Timer
{
public:
    static constexpr int viewWidth = 1080, viewHeight = 750;
    static constexpr int timerPeriodMs = 33;
    static constexpr int tooltipDelayMs = 500;
    static constexpr int typeRadioGroup = 1001;
    static constexpr int numTypes = 13;
    static constexpr int numPatternMemories = 4;
    static constexpr int linkTooltipEveryTicks = 15;

    explicit PrismKilnView (PrismKilnAudioProcessor& processorToShow);
    ~PrismKilnView() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** One polling tick (PrismKilnViewPolling.cpp). */
    void timerCallback() override;

    // The operations the handlers share.
    void setStatus (const juce::String& text);
    void setTypeIndex (int index);
    void setStyleIndex (int index);
    static void fillChoiceBox (juce::ComboBox& box, const juce::StringArray& items, const juce::String& tooltip);
    void updatePatternButtons();

    /** The brushed-metal streaks every view tiles over its background, the same in every run. */
    static juce::Image createNoiseTexture();
    /** The one texture all views share, made by the first call. */
    static const juce::Image& sharedNoiseTexture();

private:
    /** The card of detailed controls that lies over the pad, the wave display and the main knobs
        while the "Advanced" button is on. The view owns and places its children. */
    class AdvancedPanel : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    /** What the blend pad draws, besides the mouse it handles itself. */
    struct PadInputs
    {
        float liveX, liveY, morphX, morphY;
        int slotsVersion;
        auto tied() const { return std::tie (liveX, liveY, morphX, morphY, slotsVersion); }
        bool operator!= (const PadInputs& other) const { return tied() != other.tied(); }
    };

    /** What the wave display fuses its cycle from. */
    struct WaveInputs
    {
        float liveX, liveY, liveScan, fusion, tilt;
        int slotsVersion;
        auto tied() const { return std::tie (liveX, liveY, liveScan, fusion, tilt, slotsVersion); }
        bool operator!= (const WaveInputs& other) const { return tied() != other.tied(); }
    };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    // Construction (PrismKilnView.cpp).
    void buildHeader();
    void buildSampleRow();
    void buildStyleColumn();
    void buildShapeColumn();
    void buildAdvancedPanel();
    void buildPlayRow();
    void fillStyleBox();
    void setChoiceParameter (const char* parameterId, int index);

    // Layout and painting (PrismKilnViewLayout.cpp).
    void layoutHeader (juce::Rectangle<int> row);
    void layoutSamplesRow (juce::Rectangle<int> row, juce::Rectangle<int> slotRow);
    void layoutStyleColumn (juce::Rectangle<int> column);
    void layoutShapeColumn (juce::Rectangle<int> column);
    void layoutAdvancedPanel();
    void layoutPlayStrip (juce::Rectangle<int> strip);
    void paintBackground (juce::Graphics&);
    void paintHeader (juce::Graphics&) const;
    static void drawSectionHeader (juce::Graphics&, juce::Rectangle<int> area, int number, const juce::String& title);

    // The handlers (PrismKilnViewActions.cpp), one per control.
    void styleChanged();
    void surpriseClicked();
    void typeClicked (int typeIndex);
    void generateClicked();
    void mutateClicked();
    void previousClicked();
    void nextClicked();
    void previewClicked();
    void advancedClicked();
    void sliceClicked();
    void sliceChosen (const juce::File& file);
    void patternClicked (int memoryIndex);
    void chainClicked();
    juce::File renderLoop();
    juce::File renderOneShot();

    // Polling (PrismKilnViewPolling.cpp).
    void pollDisplays();
    void pollStyleAndType();
    void pollTempo();
    void pollSeedHistory();
    void pollPreview();
    void pollSlots();
    void updateLinkTooltip();
    juce::String buildLinkTooltip() const;

    PrismKilnAudioProcessor& processor;
    ui::LookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, tooltipDelayMs };
    kw::KilnHistoryBar historyBar;
    juce::Slider bpmSlider;
    juce::Label bpmLabel;
    juce::ToggleButton syncToggle { "Sync" }, keyLockToggle { "Snap to key" }, linkToggle { "Link" };
    juce::ComboBox keyBox, scaleBox;
    std::unique_ptr<SliderAttachment> bpmAttachment;
    std::unique_ptr<ButtonAttachment> syncAttachment, keyLockAttachment, linkAttachment;
    int timerTicks = 0;
    std::unique_ptr<ComboBoxAttachment> keyAttachment, scaleAttachment;
    std::array<std::unique_ptr<ui::SampleSlot>, 4> sampleSlots;
    juce::TextButton sliceButton { "Slice a loop..." };
    std::unique_ptr<juce::FileChooser> sliceChooser;
    juce::ComboBox styleBox;
    juce::TextButton surpriseButton { "Surprise Me" };
    juce::TextButton typeButtons[numTypes];
    std::unique_ptr<ui::Knob> energyKnob, characterKnob;
    juce::TextButton generateButton { "GENERATE" };
    juce::TextButton mutateButton { "Mutate" }, prevButton { "<" }, nextButton { ">" };
    juce::Label soundLabel;
    ui::XYPad blendPad;
    ui::WaveDisplay waveDisplay;
    std::vector<std::unique_ptr<ui::Knob>> mainKnobs;
    AdvancedPanel advancedPanel;
    std::vector<std::unique_ptr<ui::Knob>> advancedKnobs;
    juce::ComboBox rateBox, fusionBox;
    juce::Label rateLabel, fusionLabel;
    std::unique_ptr<ComboBoxAttachment> rateAttachment, fusionAttachment;
    juce::TextButton previewButton { "Play Preview" }, advancedButton { "Advanced" };
    ui::DragTile loopTile, oneShotTile;
    juce::TextButton patternButtons[numPatternMemories];
    juce::ToggleButton chainToggle { "Chain" };
    juce::Label statusLabel;
    juce::Rectangle<int> samplesRowArea, styleHeaderArea, shapeHeaderArea, playRowArea, headerArea, patternsLabelArea;
    int lastSlotsVersion = -1;

    // The style the timer last found in the parameter; -1 so that the first tick shows it.
    int lastStyleIndex = -1;

    // What the pad and the wave display last showed: a tick redraws them only when it moved.
    std::optional<PadInputs> lastPadInputs;
    std::optional<WaveInputs> lastWaveInputs;
    // The grey, its brushed texture and the bevel at the device's resolution, made on the first
    // paint at each size: blitting it is many times cheaper than tiling the texture again.
    juce::Image backgroundCache;

    friend struct PrismKilnViewInspector; // read-only access for the tests and benchmarks

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrismKilnView)
};
