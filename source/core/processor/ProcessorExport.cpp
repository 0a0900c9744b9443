#include "core/processor/PrismKilnAudioProcessor.h"

#include "core/generator/FixedTables.h"
#include "core/generator/SoundName.h"
#include "core/processor/OfflineRender.h"
#include "core/processor/WavExport.h"

namespace
{
constexpr float exportPeak = 0.89f;

bool isMinorScale (int scale) noexcept { return scale == 0 || scale == 2; } // "Minor", "Minor Pent"
} // namespace

juce::File PrismKilnAudioProcessor::exportOneShot()
{
    const auto lock = lockMessageSide();
    const auto params = getParameterSnapshot();
    const double rate = getRenderSampleRate();

    auto audio = renderOneShotAudio (slots, params, rootNoteForType (params.type, params.key), oneShotSeconds (params.type),
                                     rate, static_cast<double> (currentBpm.load()));
    return writeExport (audio, rate, " OneShot.wav");
}

juce::File PrismKilnAudioProcessor::exportLoop()
{
    const auto lock = lockMessageSide();
    const auto params = getParameterSnapshot();
    const double rate = getRenderSampleRate();

    std::vector<PatternEvent> events;
    double loopBeats = 16.0;
    collectPlaybackEvents (events, loopBeats);

    auto audio = renderLoopAudio (slots, params, events, rate, static_cast<double> (currentBpm.load()), loopBeats);
    return writeExport (audio, rate, " Loop.wav");
}

juce::String PrismKilnAudioProcessor::makeExportBaseName() const
{
    const auto lock = lockMessageSide();
    const auto p = readParameterSnapshot (parameters);
    const auto key = getKeyNames()[p.key] + (isMinorScale (p.scale) ? "m" : "");

    return "Ostrel Prism Weld " + makeSoundName (p.type, p.energy, p.character, p.style) + " " + key + " "
           + juce::String (juce::roundToInt (currentBpm.load())) + "bpm";
}

// The host's rate, unless it is one the engine cannot play: then the renders take 44100.
double PrismKilnAudioProcessor::getRenderSampleRate() const noexcept
{
    return FusionEngine::isPlayableSampleRate (currentSampleRate) ? currentSampleRate : 44100.0;
}

/** Normalises the render and writes it under the first free name; a refused render writes nothing. */
juce::File PrismKilnAudioProcessor::writeExport (juce::AudioBuffer<float>& audio, double sampleRate,
                                                 const juce::String& suffix) const
{
    if (audio.getNumChannels() == 0)
        return {};

    normaliseToPeak (audio, exportPeak);

    // An earlier export of the same name is never overwritten: the new one takes "(2)", "(3)", ...
    const auto file = getExportFolder()
                          .getChildFile (juce::File::createLegalFileName (makeExportBaseName() + suffix))
                          .getNonexistentSibling (true);

    return writeWavFile (audio, sampleRate, file) ? file : juce::File();
}
