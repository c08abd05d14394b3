/*
 * Static accessors that let tests read MInstrument's private members, and change its voice slots,
 * plus entry points into its parameter derivation, its publishing and its release-velocity
 * formula. Each getter takes the engine and returns one member directly, so a returned reference
 * lives only as long as that engine. Only settingsCopyWaiting takes a lock before it reads.
 */
#pragma once

#include "engine/MInstrument.h"

#include <cstdint>
#include <vector>

// Reaches the engine's private state for tests. One definition for the whole test program.
class MInstrumentTestAccess
{
public:
    // A mutable reference: tests can replace or clear the engine's voice slots directly.
    static std::vector<MVoice*>& voiceSlots(MInstrument& engine) { return engine.voiceSlots; }
    static float outputGain(const MInstrument& engine) { return engine.outputGain; }
    static float outputGainTarget(const MInstrument& engine) { return engine.outputGainTarget; }
    static float panGainLeft(const MInstrument& engine) { return engine.panGainLeft; }
    static float panGainRight(const MInstrument& engine) { return engine.panGainRight; }
    // The channel indexes masterFilter with no bounds check, so it must be a valid channel of the
    // engine.
    static const MBiquadRecord& masterFilter(const MInstrument& engine, int channel)
    {
        return engine.masterFilter[channel];
    }
    static bool isMasterFilterOn(const MInstrument& engine) { return engine.masterFilterOn; }
    static const MLFO& lfo(const MInstrument& engine) { return engine.lfo; }
    static const MEffectsRack& effectsRack(const MInstrument& engine) { return engine.effectsRack; }
    // The derived set updateParameters would build from the current settings.
    static MDerivedParameters derive(const MInstrument& engine) { return engine.deriveParameters(); }
    // Publishes a set as another thread's updateParameters would.
    static void publish(MInstrument& engine, const MDerivedParameters& derived)
    {
        engine.derivedExchange.publish(derived);
    }

    // A copy of the settings waits for the end of the block in progress.
    static bool settingsCopyWaiting(MInstrument& engine)
    {
        // Reads settingsCopyRequest under eventMutex; a non-null request means a copy is still
        // waiting.
        const platform::EngineMutexLock lock(engine.eventMutex);
        return engine.settingsCopyRequest != nullptr;
    }

    // MIDI queue and dispatch state.
    static const std::vector<MMidiEvent>& pendingEvents(const MInstrument& engine)
    {
        return engine.pendingEvents;
    }
    static const std::vector<MGroup*>& activeGroups(const MInstrument& engine) { return engine.activeGroups; }
    static std::uint8_t controllerValue(const MInstrument& engine, int number)
    {
        // The controller number here, and the note in lastVelocity and noteOnTime, index arrays
        // with no bounds check, so they must be valid numbers.
        return engine.controllerValues[number];
    }
    static std::uint8_t program(const MInstrument& engine) { return engine.program; }
    static bool sustainPedal(const MInstrument& engine) { return engine.sustainPedal; }
    static std::uint8_t lastVelocity(const MInstrument& engine, int note)
    {
        return engine.lastVelocity[note];
    }
    static double noteOnTime(const MInstrument& engine, int note) { return engine.noteOnTime[note]; }
    static float pitchBendTarget(const MInstrument& engine) { return engine.pitchBendTarget; }
    static std::int32_t pitchBendRange(const MInstrument& engine) { return engine.pitchBendRange; }
    static std::uint8_t releaseVelocity(std::uint8_t noteOnVelocity, double heldMilliseconds,
                                        float releaseDecay)
    {
        // Calls the engine's own static releaseVelocity, so tests can check the formula without
        // playing a note.
        return MInstrument::releaseVelocity(noteOnVelocity, heldMilliseconds, releaseDecay);
    }
};
