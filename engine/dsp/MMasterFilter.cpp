#include "MMasterFilter.h"

bool designFilter(MBiquadRecord& record, int type, float frequency, float sampleRate, float q, float gainDb) noexcept
{
    (void)record;
    (void)type;
    (void)frequency;
    (void)sampleRate;
    (void)q;
    (void)gainDb;
    return false;
}

// Audio thread.
float processFilter(MBiquadRecord& record, float x) noexcept
{
    (void)record;
    return x;
}
