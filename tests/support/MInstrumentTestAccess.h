#pragma once

#include "engine/MInstrument.h"

#include <vector>

// Reaches the engine's private state for tests. One definition for the whole test program.
class MInstrumentTestAccess
{
public:
    static std::vector<MVoice*>& voiceSlots(MInstrument& engine) { return engine.voiceSlots; }
    static float outputGain(const MInstrument& engine) { return engine.outputGain; }
    static float outputGainTarget(const MInstrument& engine) { return engine.outputGainTarget; }
    static float panGainLeft(const MInstrument& engine) { return engine.panGainLeft; }
    static float panGainRight(const MInstrument& engine) { return engine.panGainRight; }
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
};
