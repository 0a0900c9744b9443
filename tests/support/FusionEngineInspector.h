/*
 * Gives tests const access to an engine's private state without copying it: the scalar and object
 * accessors read straight through one held reference, so they show the state at the moment of the
 * call and the engine must outlive the inspector. Wavetable access first asks the engine which of
 * a level's two buffers is active, then works out where that buffer starts in the shared table
 * storage.
 */
#pragma once

#include "core/engine/FusionEngine.h"

/** Read-only view of an engine's private state, for tests only. */
class FusionEngineInspector
{
public:
    explicit FusionEngineInspector (const FusionEngine& e) : engine (e) {}

    const FusionEngine::Voice& voice (int index) const { return engine.voices[(std::size_t) index]; }
    float pitchBend() const { return engine.pitchBend; }
    float modWheel() const { return engine.modWheel; }
    bool sustainPedal() const { return engine.sustainPedal; }
    double freeBeats() const { return engine.freeBeats; }
    float scan() const { return engine.scan; }
    float cutoffMod() const { return engine.cutoffMod; }
    int64_t controlTick() const { return engine.controlTick; }
    int64_t levelStamp (int level) const { return engine.levelStamp[(std::size_t) level]; }
    const MasterEffects& effects() const { return engine.effects; }
    /* The two buffers of a level are numbered 0 and 1, so 1 minus the active number is the other
       one. */
    const float* newestTable (int level) const { return table (level, engine.activeBuffer[(std::size_t) level]); }
    const float* previousTable (int level) const { return table (level, 1 - engine.activeBuffer[(std::size_t) level]); }

    int activeVoiceCount() const
    {
        int count = 0;
        for (const auto& v : engine.voices)
            count += v.active ? 1 : 0;
        return count;
    }

    /** Index of the active voice playing the note, or -1. */
    int voiceOf (int note) const
    {
        for (int i = 0; i < FusionEngine::numVoices; ++i)
            if (engine.voices[(std::size_t) i].active && engine.voices[(std::size_t) i].note == note)
                return i;
        return -1;
    }

private:
    /* Each level owns two neighbouring tables, so level 3, buffer 1 starts at table 2 * 3 + 1 = 7.
       The pointer leads into the engine's own storage. */
    const float* table (int level, int buffer) const
    {
        return engine.tables.data() + (std::size_t) ((2 * level + buffer) * SpectralWavetable::tableLength);
    }

    const FusionEngine& engine;
};
