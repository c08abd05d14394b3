#pragma once

#include "../MInstrumentSettings.h"

// Effects of the first output pair: amp or cabinet, delay, chorus and reverb.
class MEffectsRack
{
public:
    MEffectsRack();
    ~MEffectsRack();
    MEffectsRack(const MEffectsRack&) = delete;
    MEffectsRack& operator=(const MEffectsRack&) = delete;

    // Audio thread: one stereo frame, in place.
    void process(float& left, float& right) noexcept;
    // Takes the switches and the settings of the stages that are on.
    void setParameters(const MInstrumentSettings& settings);
    // Prepares every stage for a sample rate; clears the delay lines and the reverb.
    void setSampleRate(double sampleRate);

    float hostTempo = 120.0f;
    int timeSignatureDenominator = 4;
};
