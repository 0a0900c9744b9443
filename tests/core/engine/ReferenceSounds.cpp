#include "ReferenceSounds.h"

#include "core/generator/SoundDesign.h"
#include "support/EngineTestFixtures.h"
#include "support/ParameterHost.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace referencesounds
{
namespace
{
constexpr int64_t leadReferenceSeed = 20240611;
constexpr int64_t typeSeedBase = 5000; // type t plays the design of seed typeSeedBase + t
const std::vector<int> heldChord { 48, 60, 64, 67, 71 };

/** What one render plays: a design and whether the four samples are loaded. */
struct Setting
{
    int type;
    int64_t seed;
    bool fourSlots;
};

// Renders 0 and 1 are the Lead reference design, then each type, first without and then with slots.
Setting settingOf (int index)
{
    const bool fourSlots = index % 2 == 1;
    if (index < 2)
        return { SoundType::lead, leadReferenceSeed, fourSlots };

    const int type = index / 2 - 1;
    return { type, typeSeedBase + type, fourSlots };
}

// Four spectra and pitches unlike each other, so that the blend, the scan and the grains all matter.
SampleSlots handMadeSlots()
{
    using enginetest::makeSample;
    return { enginetest::makeSawSample(),
             makeSample ([] (int f, int k) { return k % 3 == 0 ? 1.0f : 0.2f / (float) (k + f); }),
             makeSample ([] (int f, int k) { return (1.0f + 0.02f * (float) f) / (float) (k * k); }, 0.5f, 44100, 44100.0, 330.0f),
             makeSample ([] (int, int k) { return k % 2 == 1 ? 1.0f / (float) k : 0.0f; }, 1.0f, 48000, 48000.0, 110.0f) };
}

// The snapshot the processor would hand the engine after applying the design to its parameters.
ParameterSnapshot snapshotOf (const SoundDesign& design)
{
    ParameterHost host;
    for (const auto& entry : design.values)
        if (auto* parameter = host.parameters.getParameter (entry.paramId))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (entry.value));

    auto params = readParameterSnapshot (host.parameters);
    params.gatePattern = design.gatePattern;
    return params;
}

constexpr uint32_t magic = 0x53525750; // "PWRS"

// Each render is kept as whole multiples of a step of at most 2^-18 of its RMS (a power of two): no
// sample moves by more than half a step (under 2e-6 of the RMS) and the rounding noise lies near
// -119 dB, some 30 dB below what the test allows, while the file takes half of what exact floats would.
constexpr int stepBelowRms = 18;

double keptStep (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (auto v : samples)
        sum += (double) v * v;
    const double rms = std::sqrt (sum / (double) std::max<std::size_t> (1, samples.size()));
    return rms > 0.0 ? std::ldexp (1.0, juce::roundToInt (std::floor (std::log2 (rms))) - stepBelowRms) : 1.0;
}

// Steps of channel c, predicted from the two before: what is left is small and compresses well.
// Zigzagged so that small negative residuals become small numbers too.
void appendResiduals (const std::vector<float>& samples, double step, std::vector<uint32_t>& out)
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        int64_t a = 0, b = 0; // the two steps before
        for (std::size_t i = c; i < samples.size(); i += 2)
        {
            const auto v = (int64_t) std::llround ((double) samples[i] / step);
            const int64_t e = v - 2 * a + b;
            out.push_back ((uint32_t) ((e << 1) ^ (e >> 63)));
            b = a;
            a = v;
        }
    }
}

void readResiduals (const uint32_t* residuals, double step, std::vector<float>& samples)
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        int64_t a = 0, b = 0;
        for (std::size_t i = c; i < samples.size(); i += 2)
        {
            const auto z = *residuals++;
            const int64_t e = (int64_t) (z >> 1) ^ -(int64_t) (z & 1);
            const int64_t v = e + 2 * a - b;
            samples[i] = (float) ((double) v * step);
            b = a;
            a = v;
        }
    }
}

// Bytes of equal significance side by side: the high bytes of small residuals are runs of zeros.
juce::MemoryBlock bytePlanes (const std::vector<uint32_t>& words)
{
    const auto n = words.size();
    juce::MemoryBlock planes (n * 4);
    auto* out = static_cast<uint8_t*> (planes.getData());
    for (std::size_t b = 0; b < 4; ++b)
        for (std::size_t i = 0; i < n; ++i)
            out[b * n + i] = (uint8_t) (words[i] >> (8 * b));
    return planes;
}

std::vector<uint32_t> wordsOf (const uint8_t* planes, std::size_t n)
{
    std::vector<uint32_t> words (n, 0);
    for (std::size_t b = 0; b < 4; ++b)
        for (std::size_t i = 0; i < n; ++i)
            words[i] |= (uint32_t) planes[b * n + i] << (8 * b);
    return words;
}
} // namespace

juce::String renderName (int index)
{
    const auto s = settingOf (index);
    const auto typeName = index < 2 ? juce::String ("lead-reference") : getSoundTypeNames()[s.type].toLowerCase().replace (" ", "-");
    return typeName + (s.fourSlots ? "-4-slots" : "-0-slots");
}

std::vector<float> render (int index)
{
    const auto s = settingOf (index);
    const std::array<bool, 4> loaded { s.fourSlots, s.fourSlots, s.fourSlots, s.fourSlots };
    const auto params = snapshotOf (designFromSeed (s.type, 0.5f, 0.5f, s.seed, loaded, 0));

    FusionEngine engine;
    engine.prepare (sampleRate);
    if (s.fourSlots)
        engine.slots = handMadeSlots();

    // A playing host at the design's tempo, so that the gate and the effects follow its beats.
    FusionEngine::Transport transport { (double) params.bpm, true, 0.0 };
    const double beatsPerBlock = blockSize * transport.bpm / 60.0 / sampleRate;

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int done = 0; done < numFrames; done += blockSize)
    {
        engine.process (buffer, done == 0 ? enginetest::chord (heldChord) : juce::MidiBuffer(), params, transport);
        transport.positionBeats += beatsPerBlock;

        for (int i = 0; i < blockSize; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
    }

    out.resize ((std::size_t) numFrames * 2);
    return out;
}

juce::MemoryBlock pack (const std::vector<std::vector<float>>& renders)
{
    juce::MemoryOutputStream packed;
    packed.writeInt ((int) magic);
    packed.writeInt ((int) renders.size());
    packed.writeInt (numFrames);

    std::vector<uint32_t> residuals;
    for (const auto& r : renders)
    {
        const double step = keptStep (r);
        packed.writeDouble (step);
        appendResiduals (r, step, residuals);
    }

    {
        juce::GZIPCompressorOutputStream zipped (packed, 9);
        const auto planes = bytePlanes (residuals);
        zipped.write (planes.getData(), planes.getSize());
    }

    return packed.getMemoryBlock();
}

std::vector<std::vector<float>> unpack (const juce::MemoryBlock& packed)
{
    juce::MemoryInputStream in (packed, false);
    if ((uint32_t) in.readInt() != magic || in.readInt() != numRenders || in.readInt() != numFrames)
        return {};

    std::vector<double> steps;
    for (int r = 0; r < numRenders; ++r)
        steps.push_back (in.readDouble());

    const auto perRender = (std::size_t) numFrames * 2;
    juce::GZIPDecompressorInputStream unzipped (in);
    juce::MemoryBlock planes;
    unzipped.readIntoMemoryBlock (planes);
    if (planes.getSize() != perRender * numRenders * 4)
        return {};

    const auto residuals = wordsOf (static_cast<const uint8_t*> (planes.getData()), perRender * numRenders);
    std::vector<std::vector<float>> renders (numRenders, std::vector<float> (perRender));
    for (std::size_t r = 0; r < numRenders; ++r)
        readResiduals (residuals.data() + r * perRender, steps[r], renders[r]);
    return renders;
}
} // namespace referencesounds
