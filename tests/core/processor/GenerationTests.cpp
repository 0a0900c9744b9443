/*
 * Checks how a seed, the generation inputs and the loaded slots become parameter values, a gate
 * pattern and a note pattern. The tests recompute the expected result with designFromSeed or
 * generatePattern from the processor's current parameters, then compare it with what the processor
 * holds and what waits in its handoff. The seed history, its index and the handoff's changed flag
 * are shared state, so tests often overwrite the first two directly and drain the third before the
 * step they measure. The update that a parameter change queues is run by hand with
 * handleUpdateNowIfNeeded, which fixes when a redesign may happen.
 */
#include "core/generator/PatternGenerator.h"
#include "core/generator/SoundName.h"
#include "core/generator/StyleTable.h"
#include "core/processor/PrismKilnAudioProcessor.h"
#include "support/PatternTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

namespace
{
constexpr int demonic = 15; // presets type Bass, energy 0.75, Dark-Bright 0.2, octave -1
constexpr std::array<bool, 4> noSlots {};

float valueOf (const PrismKilnAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

/** A design value as the parameter holds it once snapped to its range and steps. The tree's
    own copy goes through the skew more than once, so skewed values agree only closely. */
float asStored (PrismKilnAudioProcessor& processor, const juce::String& id, float value)
{
    // The trip to 0..1 and back applies the parameter's own limits and steps, so an expected value
    // outside the range or between two steps is compared as the tree would hold it.
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
}

/** The design the processor's current inputs give for a seed, with no slot loaded. */
SoundDesign designFor (const PrismKilnAudioProcessor& processor, int64_t seed)
{
    // Reads the inputs at the moment of the call, so call it after the action under test. If that
    // action changed the type or style, the expected design has to use the new values.
    const auto p = readParameterSnapshot (processor.parameters);
    return designFromSeed (p.type, p.energy, p.character, seed, noSlots, p.style);
}

// Compares just the parameters the design lists, plus the gate pattern, which the processor keeps
// in its own atomic. Parameters outside the design are not looked at here; tests that care about
// those compare allValues.
void expectDesignApplied (PrismKilnAudioProcessor& processor, const SoundDesign& design)
{
    for (const auto& entry : design.values)
    {
        const auto expected = asStored (processor, entry.paramId, entry.value);
        // The tolerance is relative, with a tiny absolute part for zeros: an expected 0.5 may be
        // off by about 0.000005, an expected 0 by 0.000000001.
        EXPECT_NEAR (valueOf (processor, entry.paramId), expected, 1.0e-5f * std::abs (expected) + 1.0e-9f) << entry.paramId;
    }

    EXPECT_EQ (processor.gatePattern.load(), design.gatePattern);
}

// The values come in the order of ParameterIDs::all(), so two results can be compared whole and
// one entry can be patched by its position.
std::vector<float> allValues (const PrismKilnAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto* id : ParameterIDs::all())
        values.push_back (valueOf (processor, id));
    return values;
}

/** Takes the pending events as the audio thread would; true when something was committed
    since the last take. */
bool takeCommit (PrismKilnAudioProcessor& processor)
{
    // The flag must be read before receive, which clears it. The pending events themselves stay
    // readable afterwards, and several tests compare them after taking the commit.
    const bool committed = processor.getHandoff().getPendingState().eventsChanged;
    SampleSlots audioSide;
    processor.getHandoff().receive (audioSide);
    return committed;
}

// The note pattern expected for the parameters and seed as they are now. It takes no Dark-Bright
// value and no slots, unlike the sound design.
std::vector<PatternEvent> currentPattern (const PrismKilnAudioProcessor& processor)
{
    const auto p = readParameterSnapshot (processor.parameters);
    return generatePattern (p.type, p.key, p.scale, p.energy, processor.getCurrentSeed(), p.style);
}

/** A processor whose first commit has been taken and whose queued update has run. */
std::unique_ptr<PrismKilnAudioProcessor> makeSettledProcessor()
{
    auto processor = makeProcessor();
    // The update comes first because it commits too. Taking before running it would leave its
    // commit pending, and the first takeCommit of a test would report something the test did not
    // do.
    processor->handleUpdateNowIfNeeded();
    takeCommit (*processor);
    return processor;
}
} // namespace

//==============================================================================
TEST (Generation, NewProcessorHoldsTheLeadReferenceDesignOfTheFirstSeed)
{
    // Deliberately not settled: the design has to be in place straight after construction, before
    // a queued update has run.
    auto processor = makeProcessor();

    struct Case { const char* id; float expected; };
    // Literal values, so that a change in the generator itself shows up. A comparison with
    // designFromSeed alone would move along with such a change and still pass.
    const Case cases[] = {
        { "morphX", 0.3085613f },    { "morphY", 0.5234199f },    { "position", 0.4346749f },
        { "attack", 0.00348588f },   { "decay", 0.2588336f },     { "sustain", 0.7253776f },
        { "release", 0.161637f },    { "tone", 0.7133071f },      { "resonance", 0.2325951f },
        { "envAmount", 0.3806517f }, { "drive", 0.3155563f },     { "tilt", 0.1478019f },
        { "unison", 4.0f },          { "detune", 0.2914934f },    { "width", 0.5373988f },
        { "texture", 0.3554109f },   { "grainSize", 0.2131939f }, { "spray", 0.1509567f },
        { "sub", 0.1270838f },       { "space", 0.1129929f },     { "echo", 0.03220131f },
        { "crush", 0.0f },           { "movement", 0.361246f },   { "fusion", 1.0f },
        { "rate", 7.0f },            { "gate", 0.0f },
    };

    for (const auto& c : cases)
        // Seven significant digits, as the reference is quoted.
        EXPECT_NEAR (valueOf (*processor, c.id), c.expected, 1.0e-6f * c.expected + 1.0e-9f) << c.id;

    // The casts compare 16 bits as an unsigned number, so the sign of the stored integer type
    // plays no part.
    EXPECT_EQ ((uint16_t) processor->gatePattern.load(), 0x9FBB);
    EXPECT_EQ ((uint16_t) processor->getParameterSnapshot().gatePattern, 0x9FBB);
    // Ties the quoted numbers to their inputs: lead, energy and character at 0.5, seed 20240611,
    // no slots and style 0.
    expectDesignApplied (*processor, designFromSeed (SoundType::lead, 0.5f, 0.5f, 20240611, noSlots, 0));
}

TEST (Generation, NewProcessorHasTheFirstSeedsPatternPending)
{
    // Uses makeProcessor because makeSettledProcessor would already have taken the commit this
    // test looks for.
    auto processor = makeProcessor();
    const auto pending = processor->getHandoff().getPendingState();

    EXPECT_TRUE (pending.eventsChanged);
    EXPECT_EQ (pending.loopBeats, 16.0);
    // Lead in A minor at energy 0.5 with no style.
    EXPECT_EQ (pending.events, generatePattern (SoundType::lead, 9, 0, 0.5f, 20240611, 0));
    EXPECT_FALSE (pending.events.empty());
}

// These are the inputs a later update measures changes against, so they have to match the first
// design from the start.
TEST (Generation, NewProcessorRemembersItsGenerationInputs)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->lastType, SoundType::lead);
    EXPECT_EQ (processor->lastStyle, 0);
    EXPECT_EQ (processor->lastEnergy, 0.5f);
    EXPECT_EQ (processor->lastCharacter, 0.5f);
}

//==============================================================================
TEST (Generation, GenerateAfterSteppingBackForksTheHistory)
{
    auto processor = makeSettledProcessor();
    // Written straight into the history, so the sound does not belong to these seeds until a step
    // applies one of them.
    processor->seedHistory = { 11, 22, 33 };
    processor->seedIndex = 2;

    processor->previousSound();
    processor->previousSound();
    EXPECT_EQ (processor->seedIndex, 0);
    expectDesignApplied (*processor, designFor (*processor, 11));

    // With the index at 0, the seeds after it, 22 and 33, are dropped and the new one is appended.
    // That leaves 11 and the new seed, with the index at 1.
    processor->generateNewSound();
    // Asserted rather than expected, because the checks below read entry 1.
    ASSERT_EQ (processor->seedHistory.size(), 2u);
    EXPECT_EQ (processor->seedHistory[0], 11);
    EXPECT_EQ (processor->seedIndex, 1);
    expectDesignApplied (*processor, designFor (*processor, processor->seedHistory[1]));
    EXPECT_TRUE (takeCommit (*processor));
    EXPECT_EQ (processor->getHandoff().getPendingState().events, currentPattern (*processor));
}

TEST (Generation, GenerateKeepsAtMost200SeedsAndShrinksALongerHistoryByOneAtMost)
{
    struct Case { size_t size; int index; size_t expectedSize; int64_t expectedFirst; };
    // Traced: 199 seeds plus one make 200 and none goes. 200 plus one make 201, so seed 0 goes and
    // 1 is first. 300 plus one make 301 and again a single seed goes, leaving 300. At index 10 the
    // seeds 0 to 10 stay, which is 11, and the new one makes 12.
    const Case cases[] = {
        { 199, 198, 200, 0 },  // room for one more
        { 200, 199, 200, 1 },  // the oldest goes
        { 300, 299, 300, 1 },  // a restored long history loses only its oldest seed
        { 300, 10, 12, 0 },    // forking cuts it short first
    };

    auto processor = makeSettledProcessor();
    for (const auto& c : cases)
    {
        processor->seedHistory.resize (c.size);
        // Each seed equals its position, so the value at the front tells how many were dropped
        // from the start.
        std::iota (processor->seedHistory.begin(), processor->seedHistory.end(), int64_t { 0 });
        processor->seedIndex = c.index;

        processor->generateNewSound();
        EXPECT_EQ (processor->seedHistory.size(), c.expectedSize) << c.size << " at " << c.index;
        EXPECT_EQ (processor->seedHistory.front(), c.expectedFirst) << c.size << " at " << c.index;
        // The new seed is the current one, so the index has to follow both the trimming at the
        // front and the cut at the back.
        EXPECT_EQ (processor->seedIndex, (int) c.expectedSize - 1) << c.size << " at " << c.index;
    }
}

TEST (Generation, NewSeedsHave47Bits)
{
    auto processor = makeSettledProcessor();
    // Collects the bits seen over all draws. The limits in the loop show that no seed is too
    // large, but not that the full width is used.
    int64_t allBits = 0;

    for (int i = 0; i < 64; ++i)
    {
        processor->generateNewSound();
        const auto seed = processor->seedHistory.back();
        EXPECT_GE (seed, 0);
        EXPECT_LT (seed, int64_t { 1 } << 47);
        allBits |= seed;
    }

    // Bit 46 is the highest of 47. If it is drawn evenly, the chance that 64 seeds all miss it is
    // 1 in 2 to the power of 64, so the check does not fail by luck.
    EXPECT_NE (allBits & (int64_t { 1 } << 46), 0) << "the top bit is drawn too";
}

TEST (Generation, PreviousAndNextStepThroughTheHistoryAndDoNothingAtItsEnds)
{
    auto processor = makeSettledProcessor();
    processor->seedHistory = { 5, 6 };
    processor->seedIndex = 0;
    // A marker: morphX is part of the design but not a generation input, so setting it queues no
    // update, and a redesign would overwrite it. If it survives, no seed was applied.
    processor->setParameterValue ("morphX", 0.987f);

    processor->previousSound();
    EXPECT_EQ (processor->seedIndex, 0);
    EXPECT_FALSE (takeCommit (*processor));
    EXPECT_EQ (valueOf (*processor, "morphX"), asStored (*processor, "morphX", 0.987f)) << "no redesign";

    processor->nextSound();
    EXPECT_EQ (processor->seedIndex, 1);
    // Besides checking the commit, this clears the flag, so the check after the next call sees
    // only what that call did.
    EXPECT_TRUE (takeCommit (*processor));
    expectDesignApplied (*processor, designFor (*processor, 6));

    // The step to seed 6 has overwritten the marker, so it is set again before trying the other
    // end.
    processor->setParameterValue ("morphX", 0.987f);
    processor->nextSound();
    EXPECT_EQ (processor->seedIndex, 1);
    EXPECT_FALSE (takeCommit (*processor));
    EXPECT_EQ (valueOf (*processor, "morphX"), asStored (*processor, "morphX", 0.987f)) << "no redesign";
    EXPECT_EQ (processor->seedHistory, (std::vector<int64_t> { 5, 6 }));
}

TEST (Generation, ApplySeedDependsOnTheLoadedSlots)
{
    auto processor = makeSettledProcessor();
    // A default-constructed sample is enough to make slot 1 count as loaded; no audio has to be
    // analysed for it.
    processor->slots[1] = std::make_shared<pk::AnalyzedSample>();

    processor->applySeed (77);
    const auto p = readParameterSnapshot (processor->parameters);
    // The flags follow the slot order, with the second one set. The helper designFor cannot be
    // used here because it assumes empty slots.
    expectDesignApplied (*processor, designFromSeed (p.type, p.energy, p.character, 77, { false, true, false, false }, p.style));
}

TEST (Generation, SetParameterValueSnapsToTheRangeAndIgnoresUnknownIds)
{
    struct Case { const char* id; float value; float stored; };
    // Values are given in the parameter's own units, not 0..1. Energy 1.7 stops at the top of its
    // range and octave -9 at the bottom, unison 3.6 goes to the nearest whole step, and the last
    // two are already valid and stay.
    const Case cases[] = {
        { "energy", 1.7f, 1.0f },
        { "unison", 3.6f, 4.0f },
        { "octave", -9.0f, -3.0f },
        { "rate", 5.0f, 5.0f },
        { "volume", -12.5f, -12.5f },
    };

    auto processor = makeSettledProcessor();
    for (const auto& c : cases)
    {
        processor->setParameterValue (c.id, c.value);
        EXPECT_NEAR (valueOf (*processor, c.id), c.stored, 1.0e-5f) << c.id;
    }

    // Every value is compared, so an unknown id must not write to some other parameter either.
    const auto before = allValues (*processor);
    processor->setParameterValue ("noSuchParameter", 0.3f);
    EXPECT_EQ (allValues (*processor), before);
}

//==============================================================================
TEST (Generation, MutateChangesTheSoundButNotTheHistoryOrThePattern)
{
    auto processor = makeSettledProcessor();
    processor->seedHistory = { 5, 6 };
    processor->seedIndex = 1;
    // Setting the history applies nothing, so the seed at the index is applied here to bring the
    // sound and the history into line before the mutation.
    processor->applySeed (6);
    takeCommit (*processor);
    const auto before = allValues (*processor);

    processor->mutateSound();
    EXPECT_NE (allValues (*processor), before);
    EXPECT_EQ (processor->seedHistory, (std::vector<int64_t> { 5, 6 }));
    EXPECT_EQ (processor->seedIndex, 1);
    EXPECT_FALSE (takeCommit (*processor));
    EXPECT_FALSE (processor->isUpdatePending()) << "a mutation touches none of the generation inputs";

    // Stepping back gives the plain design of seed 5, so the mutation leaves no trace in what the
    // history brings back.
    processor->previousSound();
    expectDesignApplied (*processor, designFor (*processor, 5));
}

TEST (Generation, SurpriseMeNeverPicksFreeOrTheCurrentStyle)
{
    auto processor = makeSettledProcessor();
    // Starts from a style other than Free, and the update is run so that it is not still waiting
    // when the first surprise is measured.
    processor->setParameterValue ("style", 5.0f);
    processor->handleUpdateNowIfNeeded();
    std::set<int> picked;

    for (int i = 0; i < 40; ++i)
    {
        const auto previous = processor->seedHistory;
        // Has to be read before surpriseMe, since the new style is checked against the one it
        // replaces.
        const int current = readParameterSnapshot (processor->parameters).style;

        processor->surpriseMe();
        const int style = readParameterSnapshot (processor->parameters).style;
        EXPECT_GE (style, 1);
        EXPECT_NE (style, current);
        picked.insert (style);

        // Holds for the whole loop because the history starts with one seed and 40 more make 41,
        // well under the limit of 200 at which the oldest is dropped.
        EXPECT_EQ (processor->seedHistory.size(), previous.size() + 1) << "a new seed after the current one";
        EXPECT_EQ (processor->lastStyle, style);
        expectDesignApplied (*processor, designFor (*processor, processor->seedHistory.back()));

        // The update that the style change queued finds everything in place and only commits.
        const auto values = allValues (*processor);
        // Takes the commit surpriseMe made itself. Without this, the check after the update could
        // not tell whose commit it saw.
        takeCommit (*processor);
        processor->handleUpdateNowIfNeeded();
        EXPECT_EQ (allValues (*processor), values);
        EXPECT_TRUE (takeCommit (*processor));
    }

    // Guards against a choice that meets the rules above but merely swaps between a few styles.
    EXPECT_GT (picked.size(), 5u);
}

TEST (Generation, StylePresetKeepsAPercussiveTypeButAppliesTheRest)
{
    struct Case { int typeBefore; int typeAfter; };
    // A lead takes the preset's type 0, while kick and tops keep their own.
    const Case cases[] = { { SoundType::lead, 0 }, { SoundType::kick, SoundType::kick }, { SoundType::tops, SoundType::tops } };

    const auto& style = getStyleTable()[demonic];
    for (const auto& c : cases)
    {
        // A new processor for each case, so that energy, character and octave cannot already hold
        // the preset's values from the case before.
        auto processor = makeSettledProcessor();
        processor->setParameterValue ("type", (float) c.typeBefore);

        processor->applyStylePreset (demonic);
        EXPECT_EQ ((int) valueOf (*processor, "type"), c.typeAfter) << c.typeBefore;
        EXPECT_NEAR (valueOf (*processor, "energy"), style.presetEnergy, 1.0e-6f);
        EXPECT_NEAR (valueOf (*processor, "character"), style.presetCharacter, 1.0e-6f);
        EXPECT_EQ ((int) valueOf (*processor, "octave"), style.presetOctave);
    }
}

TEST (Generation, StylePresetBelowTheTableIsFreeAndSetsNothing)
{
    auto processor = makeSettledProcessor();
    // Moved away from its initial value, so a preset that wrongly reset the octave would show in
    // the comparison.
    processor->setParameterValue ("octave", 2.0f);
    const auto before = allValues (*processor);

    for (int index : { -3, 0 })
    {
        processor->applyStylePreset (index);
        EXPECT_EQ (allValues (*processor), before) << index;
    }
}

//==============================================================================
TEST (Generation, AsyncUpdateRedesignsOnlyForTheNamedChanges)
{
    struct Case { const char* id; float delta; bool redesigns; };
    // Energy starts at 0.5: a move to 0.50005 is too small to count, a move to 0.51 redesigns. The
    // tolerance therefore lies between those two steps, and character is tried in both directions.
    // Key and scale shape only the notes, so they leave the sound alone.
    const Case cases[] = {
        { "energy", 0.00005f, false },
        { "energy", 0.01f, true },
        { "character", 0.00005f, false },
        { "character", -0.01f, true },
        { "type", 2.0f, true },
        { "key", 1.0f, false },
        { "scale", 2.0f, false },
    };

    for (const auto& c : cases)
    {
        auto processor = makeSettledProcessor();
        const auto marker = asStored (*processor, "morphX", 0.987f);
        // Set before the update runs. Rows that redesign must replace it, the others must leave it
        // exactly as stored.
        processor->setParameterValue ("morphX", 0.987f);
        processor->setParameterValue (c.id, valueOf (*processor, c.id) + c.delta);

        processor->handleUpdateNowIfNeeded();
        // A commit is expected in every row, also where the sound stays, because the update
        // rebuilds the pattern whether or not it redesigns.
        EXPECT_TRUE (takeCommit (*processor)) << c.id << " " << c.delta;
        EXPECT_EQ (processor->getHandoff().getPendingState().events, currentPattern (*processor)) << c.id;
        // A redesign reuses the current seed, so changing an input adds no history entry.
        EXPECT_EQ (processor->seedHistory, std::vector<int64_t> { 20240611 }) << c.id;

        if (c.redesigns)
            expectDesignApplied (*processor, designFor (*processor, 20240611));
        else
            EXPECT_EQ (valueOf (*processor, "morphX"), marker) << c.id << " " << c.delta;
    }
}

TEST (Generation, KeyChangeAloneRebuildsOnlyThePattern)
{
    auto processor = makeSettledProcessor();
    // Not const: the one value that should change is patched in below, and then the whole set is
    // compared.
    auto before = allValues (*processor);

    processor->setParameterValue ("key", 2.0f);
    processor->handleUpdateNowIfNeeded();

    before[2] = 2.0f; // "key" is third in layout order
    EXPECT_EQ (allValues (*processor), before);
    EXPECT_TRUE (takeCommit (*processor));
    // The same inputs as the first pattern, with key 2 in place of 9.
    EXPECT_EQ (processor->getHandoff().getPendingState().events, generatePattern (SoundType::lead, 2, 0, 0.5f, 20240611, 0));
}

TEST (Generation, NewStyleAppliesItsPresetAndRedesignsTheCurrentSeed)
{
    auto processor = makeSettledProcessor();
    processor->setParameterValue ("style", (float) demonic);
    processor->handleUpdateNowIfNeeded();

    EXPECT_EQ ((int) valueOf (*processor, "type"), 0);
    EXPECT_EQ ((int) valueOf (*processor, "octave"), -1);
    EXPECT_EQ (processor->lastStyle, demonic);
    // The type the preset brought in is remembered along with the style, so it does not look like
    // a fresh type change to the next update.
    EXPECT_EQ (processor->lastType, 0);
    // The expected design is computed from the parameters after the preset, so this also shows
    // that the preset was applied before the redesign and not after it.
    expectDesignApplied (*processor, designFor (*processor, 20240611));
    EXPECT_TRUE (takeCommit (*processor));
}

//==============================================================================
TEST (Generation, SoundNameFollowsTypeEnergyCharacterAndStyle)
{
    auto processor = makeSettledProcessor();
    // The queued update is left waiting on purpose. The name is read from the parameters as they
    // stand, with energy and character still at 0.5 because the style's preset has not been
    // applied.
    processor->setParameterValue ("style", 7.0f);
    processor->setParameterValue ("type", 0.0f);
    EXPECT_EQ (processor->getSoundName(), makeSoundName (0, 0.5f, 0.5f, 7));
    EXPECT_EQ (processor->getSoundName(), "Acid Bass");
}

TEST (Generation, PreviewRequestsOnlyOnARealChange)
{
    auto processor = makeSettledProcessor();
    // The exchange reads the request and clears it in one step, so each call reports only what was
    // requested since the one before.
    auto takeRestart = [&] { return processor->previewRestartRequested.exchange (false); };
    auto takeStop = [&] { return processor->previewStopRequested.exchange (false); };

    processor->setPreviewPlaying (false);
    EXPECT_FALSE (takeStop()) << "stopping a stopped preview sends no All Notes Off";

    processor->setPreviewPlaying (true);
    processor->setPreviewPlaying (true);
    EXPECT_TRUE (processor->previewPlaying.load());
    EXPECT_TRUE (takeRestart());
    EXPECT_FALSE (takeRestart()) << "one restart only";

    processor->setPreviewPlaying (false);
    EXPECT_FALSE (processor->previewPlaying.load());
    EXPECT_TRUE (takeStop());
    // Stopping must not also ask for a restart.
    EXPECT_FALSE (takeRestart());
}

//==============================================================================
TEST (Generation, PatternMemoriesStoreTheCurrentPatternAndLimitTheirIndex)
{
    auto processor = makeSettledProcessor();
    const auto pattern = currentPattern (*processor);

    // The memories are numbered 0 to 3, so 7 lands in the last one.
    processor->storePatternInSlot (7);
    EXPECT_TRUE (processor->isPatternStored (3));
    EXPECT_EQ (processor->patterns[3], pattern);
    EXPECT_TRUE (takeCommit (*processor));

    processor->storePatternInSlot (0);
    // The index -1 is limited to 0 and empties the memory stored just above. The one in 3 stays,
    // which is why the count is 1.
    processor->clearPatternSlot (-1);
    EXPECT_FALSE (processor->isPatternStored (0));
    EXPECT_TRUE (takeCommit (*processor));
    EXPECT_EQ (processor->countStoredPatterns(), 1);

    // Asking is stricter than storing: an index outside the range is not moved to the nearest
    // memory. Otherwise 4 and 100 would answer true here, because memory 3 is filled.
    for (int outside : { -1, 4, 100 })
        EXPECT_FALSE (processor->isPatternStored (outside)) << outside;
}

TEST (Generation, ChainPlaysStoredMemoriesBackToBack)
{
    auto processor = makeSettledProcessor();
    processor->storePatternInSlot (0);
    processor->generateNewSound();
    // Memory 1 stays empty between the two, so the chain has to skip it without leaving a silent
    // stretch.
    processor->storePatternInSlot (2);
    const auto a = processor->patterns[0];
    const auto c = processor->patterns[2];
    // If both patterns were equal, the comparison below could not tell their order.
    ASSERT_NE (a, c);

    processor->setChainEnabled (true);
    EXPECT_TRUE (processor->previewRestartRequested.load());
    const auto pending = processor->getHandoff().getPendingState();
    // Two stored patterns of 16 beats each.
    EXPECT_EQ (pending.loopBeats, 32.0);
    ASSERT_EQ (pending.events.size(), a.size() + c.size());

    for (size_t i = 0; i < pending.events.size(); ++i)
    {
        // Events of the second pattern move on by the length of the first: one starting at beat
        // 3.5 is expected at 19.5. Everything else about an event has to stay the same.
        auto expected = i < a.size() ? a[i] : c[i - a.size()];
        if (i >= a.size())
            expected.startBeats += 16.0;
        EXPECT_EQ (pending.events[i], expected) << i;
    }
}

TEST (Generation, ChainWithoutMemoriesPlaysTheCurrentPattern)
{
    auto processor = makeSettledProcessor();
    processor->setChainEnabled (true);
    // Clears the request left by the first call, so what is seen next comes from the repeated
    // call.
    processor->previewRestartRequested = false;
    processor->setChainEnabled (true);
    EXPECT_TRUE (processor->previewRestartRequested.load()) << "a restart also when nothing changed";

    std::vector<PatternEvent> events;
    // Starts at 0, so the 16 beats checked below must have been written by the call.
    double loopBeats = 0.0;
    processor->collectPlaybackEvents (events, loopBeats);
    EXPECT_EQ (loopBeats, 16.0);
    EXPECT_EQ (events, currentPattern (*processor));
    EXPECT_EQ (processor->getHandoff().getPendingState().events, events);
}
