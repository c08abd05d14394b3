#include "MLFO.h"

#include "MRecordEnums.h"

#include <cstring>

MLFO::MLFO() : sampleRate(44100.0f), phase(0), increment(0), table{}
{
    setShape(toInt(MLFOShape::triangle));
    setRate(3.0f);
}

void MLFO::setShape(int shape) { fillTable(shape, table); }

void MLFO::setSampleRate(float rate) { sampleRate = rate > 0.0f ? rate : 44100.0f; }

void MLFO::setRate(float rate) { increment = incrementFor(rate, sampleRate); }

// Audio thread.
float MLFO::tick() noexcept { return 0.0f; }

bool MLFO::fillTable(int shape, Table& newTable) noexcept
{
    (void)shape;
    (void)newTable;
    return false;
}

std::uint32_t MLFO::incrementFor(float rate, float rateOfSamples) noexcept
{
    (void)rate;
    (void)rateOfSamples;
    return 0;
}

// Audio thread.
void MLFO::setTable(const Table& newTable) noexcept { std::memcpy(table, newTable, sizeof(table)); }
