#include "support/AllocationCounter.h"
#include "support/EngineTestFixtures.h"
#include "support/FusionEngineInspector.h"

#include <gtest/gtest.h>

#include <vector>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;
// 2^-15 beats per sample: every beat position is exact, however the stream is cut into blocks, so
// the motion and the gate see the same beats at every block size.
constexpr double exactBpm = 60.0 * rate / 32768.0;

/** A MIDI message at a position of the whole stream, in samples. */
struct StreamEvent
{
    int position;
    juce::MidiMessage message;
};

/** Block lengths cycled through the whole render. */
using BlockSizes = std::vector<int>;

BlockSizes unevenBlockSizes()
{
    juce::Random random (19);
    BlockSizes sizes;
    for (int i = 0; i < 97; ++i)
        sizes.push_back (1 + random.nextInt (700));
    return sizes;
}

struct Render
{
    std::vector<float> audio; // left and right interleaved
    int64_t controlSteps;
    uint64_t tableBuilds;
};

/** Feeds a stream's events to an engine in blocks of the given sizes, with a playing transport at exactBpm
    whose position follows the blocks. Its buffers are made up front, so feeding allocates nothing. */
class StreamFeeder
{
public:
    StreamFeeder() { midi.ensureSize (4096); }

    /** Renders numSamples and hands each block to eachBlock (const juce::AudioBuffer<float>&). */
    template <typename EachBlock>
    void feed (FusionEngine& engine, const ParameterSnapshot& params, const std::vector<StreamEvent>& events,
               int numSamples, const BlockSizes& sizes, EachBlock&& eachBlock)
    {
        for (int start = 0, block = 0; start < numSamples; ++block)
        {
            const int length = std::min (sizes[(std::size_t) block % sizes.size()], numSamples - start);
            midi.clear();
            for (const auto& e : events)
                if (e.position >= start && e.position < start + length)
                    midi.addEvent (e.message, e.position - start);

            juce::AudioBuffer<float> buffer (scratch.getArrayOfWritePointers(), 2, length);
            engine.process (buffer, midi, params, { exactBpm, true, start / 32768.0 });
            eachBlock (buffer);
            start += length;
        }
    }

private:
    juce::AudioBuffer<float> scratch { 2, 1024 };
    juce::MidiBuffer midi;
};

/** Renders numSamples of the stream's events in blocks of the given sizes through a fresh engine. */
Render renderStream (const ParameterSnapshot& params, const SampleSlots& slots, const std::vector<StreamEvent>& events,
                     int numSamples, const BlockSizes& sizes)
{
    FusionEngine engine;
    engine.prepare (rate);
    engine.slots = slots;
    const FusionEngineInspector inspect (engine);
    const auto tickBefore = inspect.controlTick();

    Render render;
    render.audio.reserve ((std::size_t) numSamples * 2);
    StreamFeeder().feed (engine, params, events, numSamples, sizes, [&] (const juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            render.audio.push_back (buffer.getSample (0, i));
            render.audio.push_back (buffer.getSample (1, i));
        }
    });

    render.controlSteps = inspect.controlTick() - tickBefore;
    render.tableBuilds = engine.getTableBuildCount();
    return render;
}

/** Notes, a retrigger, a bend, the mod wheel, the pedal and note-offs, all where a control step starts
    (multiples of 64), most of them inside a 512-sample block. */
std::vector<StreamEvent> phrase()
{
    using M = juce::MidiMessage;
    return { { 0, M::noteOn (1, 48, (juce::uint8) 100) },     { 0, M::noteOn (1, 55, (juce::uint8) 90) },
             { 320, M::noteOn (1, 60, (juce::uint8) 110) },   { 832, M::noteOn (1, 67, (juce::uint8) 70) },
             { 1280, M::noteOff (1, 55) },                    { 1600, M::pitchWheel (1, 11000) },
             { 1920, M::controllerEvent (1, 64, 127) },       { 2112, M::noteOff (1, 60) },
             { 2560, M::noteOn (1, 67, (juce::uint8) 120) },  { 3008, M::controllerEvent (1, 1, 100) },
             { 3200, M::controllerEvent (1, 64, 0) },         { 3904, M::noteOn (1, 72, (juce::uint8) 95) },
             { 4480, M::noteOff (1, 48) },                    { 5056, M::noteOff (1, 72) } };
}

SampleSlots twoSlots()
{
    return { makeSawSample(), nullptr, makeSample ([] (int f, int k) { return k % 3 == 0 ? 1.0f : 0.2f / (float) (k + f); }), nullptr };
}

ParameterSnapshot melodic (float movement)
{
    ParameterSnapshot p;
    p.movement = movement;
    p.unison = 5;
    p.detune = 0.4f;
    p.texture = 0.5f;
    p.sub = 0.3f;
    p.gate = 0.6f;
    p.gatePattern = 0x5A5A;
    p.crush = 0.3f;
    p.echo = 0.3f;
    p.release = 0.05f;
    return p;
}

ParameterSnapshot drums()
{
    ParameterSnapshot p;
    p.type = SoundType::perc;
    p.texture = 0.5f;
    p.movement = 0.7f;
    return p;
}
} // namespace

// The control grid runs on across blocks: whatever the block sizes, a step starts every 64 samples of the
// stream, and a phrase whose events stand where steps start renders exactly as in blocks of 512.
TEST (ControlGrid, EveryBlockSizeRendersWhatBlocksOf512Render)
{
    struct Case { const char* name; ParameterSnapshot params; SampleSlots slots; };
    const Case sounds[] = {
        { "motion on", melodic (0.6f), twoSlots() },
        { "motion off", melodic (0.0f), twoSlots() },
        { "no slots", melodic (0.6f), {} },
        { "drum hits", drums(), twoSlots() },
    };
    const BlockSizes blockSizes[] = { { 1 }, { 16 }, { 64 }, { 100 }, unevenBlockSizes(), { 37, 1, 64, 5, 300 } };
    constexpr int numSamples = 6400 + 17; // ends inside a step

    for (const auto& sound : sounds)
    {
        const auto reference = renderStream (sound.params, sound.slots, phrase(), numSamples, { 512 });
        EXPECT_EQ (reference.controlSteps, (numSamples + 63) / 64) << sound.name;
        EXPECT_GT (reference.tableBuilds, 0u) << sound.name;
        EXPECT_GT (rms (reference.audio, 0, (int) reference.audio.size()), 0.01f) << sound.name;

        for (const auto& sizes : blockSizes)
        {
            const auto render = renderStream (sound.params, sound.slots, phrase(), numSamples, sizes);
            const auto label = juce::String (sound.name) + ", first block " + juce::String (sizes.front());
            EXPECT_EQ (render.controlSteps, reference.controlSteps) << label;
            EXPECT_EQ (render.tableBuilds, reference.tableBuilds) << label;
            ASSERT_EQ (render.audio.size(), reference.audio.size());

            int firstDifference = -1;
            for (std::size_t i = 0; i < render.audio.size() && firstDifference < 0; ++i)
                if (render.audio[i] != reference.audio[i])
                    firstDifference = (int) (i / 2);
            EXPECT_EQ (firstDifference, -1) << label << ": the renders part at sample " << firstDifference;
        }
    }
}

// An event takes effect at the start of the control step that holds it; when that step began in an earlier
// block, at the start of its own block: never later than where it stands, never before its block. The mod
// wheel feeds the motion, which is worked out once per step: it waits for the next step to start.
TEST (ControlGrid, EventsTakeEffectAtTheirStepStartOrAtTheirBlockStart)
{
    using M = juce::MidiMessage;
    struct Case { const char* what; M message; int blockSize; int position; int earliest; int latest; };
    const Case cases[] = {
        { "note-on", M::noteOn (1, 62, (juce::uint8) 100), 512, 100, 64, 71 },  // the step started in the block: its start
        { "note-on", M::noteOn (1, 62, (juce::uint8) 100), 100, 110, 100, 107 }, // the step began at 64, in the block before
        { "note-on", M::noteOn (1, 62, (juce::uint8) 100), 100, 130, 128, 135 }, // a step starts at 128 inside the block
        { "note-on", M::noteOn (1, 62, (juce::uint8) 100), 100, 699, 640, 647 },
        { "note-on", M::noteOn (1, 62, (juce::uint8) 100), 1, 77, 77, 84 },      // in one-sample blocks: where it stands
        { "note-on", M::noteOn (1, 62, (juce::uint8) 100), 16, 70, 64, 71 },     // the block [64, 80) starts a step
        { "note-on", M::noteOn (1, 62, (juce::uint8) 100), 16, 90, 80, 87 },
        { "bend", M::pitchWheel (1, 16383), 512, 100, 64, 71 },
        { "bend", M::pitchWheel (1, 16383), 100, 110, 100, 107 },
        { "bend", M::pitchWheel (1, 16383), 1, 77, 77, 84 },
        { "bend", M::pitchWheel (1, 16383), 16, 90, 80, 87 },
        { "mod wheel", M::controllerEvent (1, 1, 127), 512, 100, 64, 71 },
        { "mod wheel", M::controllerEvent (1, 1, 127), 100, 110, 128, 135 },
        { "mod wheel", M::controllerEvent (1, 1, 127), 1, 77, 128, 135 },
        { "mod wheel", M::controllerEvent (1, 1, 127), 16, 90, 128, 135 },
    };

    auto params = plainParameters();
    params.unison = 3;
    params.tone = 0.4f; // a cutoff the motion can move
    const StreamEvent heldNote { 0, M::noteOn (1, 60, (juce::uint8) 100) };

    for (const auto& c : cases)
    {
        const auto without = renderStream (params, {}, { heldNote }, 1024, { c.blockSize });
        const auto with = renderStream (params, {}, { heldNote, { c.position, c.message } }, 1024, { c.blockSize });
        int first = -1;
        for (std::size_t i = 0; i < with.audio.size() && first < 0; ++i)
            if (with.audio[i] != without.audio[i])
                first = (int) (i / 2);

        const auto label = juce::String (c.what) + ", block " + juce::String (c.blockSize) + ", event at "
                         + juce::String (c.position);
        EXPECT_GE (first, c.earliest) << label;
        EXPECT_LE (first, c.latest) << label;
    }
}

TEST (ControlGrid, ShortAndUnevenBlocksAllocateNothing)
{
    FusionEngine engine;
    engine.prepare (rate);
    engine.slots = twoSlots();
    const auto params = melodic (0.6f);
    const auto sizes = unevenBlockSizes();
    const auto events = phrase();
    StreamFeeder feeder;

    const AllocationCounter counter;
    feeder.feed (engine, params, events, 6400, sizes, [] (const juce::AudioBuffer<float>&) {});
    EXPECT_EQ (counter.count(), 0u);
}

TEST (ControlGrid, ALoopPassEndingInsideAStepGoesOnFromTheGrainsAsTheySoundAtTheSeam)
{
    // Grains alone, from a plain sine: the layer renders a step ahead, and a pass that ends 40 samples into
    // a step once threw the rest of that step's grains away, a jump in every grain at the loop's seam.
    auto params = plainParameters();
    params.texture = 1.0f;
    params.release = 1.0f;
    FusionEngine engine;
    engine.prepare (rate);
    engine.slots[0] = makeSample ([] (int, int k) { return k == 1 ? 1.0f : 0.0f; }, 0.0f, 48000, rate, 110.0f);

    constexpr int passLength = 15 * 64 + 40;
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, passLength);

    for (int pass = 0; pass < 3; ++pass)
    {
        engine.process (buffer, pass == 0 ? noteOn (45) : juce::MidiBuffer(), params, {});
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + passLength);
        engine.startLoopPass();
    }

    // The filter spreads a jump over a few samples: the steps just after a seam belong to it.
    constexpr int seamSpan = 16;
    const auto step = [&left] (int i) { return std::abs (left[(size_t) i] - left[(size_t) i - 1]); };
    float largestStep = 0.0f; // away from the seams and the note's start
    for (int i = 400; i < (int) left.size(); ++i)
        if (i % passLength >= seamSpan)
            largestStep = std::max (largestStep, step (i));

    ASSERT_GT (largestStep, 0.0f);
    for (const int seam : { passLength, 2 * passLength })
        for (int i = seam; i < seam + seamSpan; ++i)
            EXPECT_LE (step (i), 1.5f * largestStep) << "seam " << seam << ", sample " << i;
}
