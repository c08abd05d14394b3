#include "MEffectsRack.h"

MEffectsRack::MEffectsRack() = default;
MEffectsRack::~MEffectsRack() = default;

// Audio thread.
void MEffectsRack::process(float& left, float& right) noexcept
{
    (void)left;
    (void)right;
}

void MEffectsRack::setParameters(const MInstrumentSettings& settings)
{
    (void)settings;
}

void MEffectsRack::setSampleRate(double sampleRate)
{
    (void)sampleRate;
}
