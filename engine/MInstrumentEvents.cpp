#include "MInstrument.h"

void MInstrument::queueMidiEvent(int status, int channel, int data1, int data2, int sampleOffset)
{
    (void)status;
    (void)channel;
    (void)data1;
    (void)data2;
    (void)sampleOffset;
}

void MInstrument::queueMidiMessage(std::uint8_t byte0, std::uint8_t byte1, std::uint8_t byte2, int sampleOffset)
{
    queueMidiEvent(byte0 & 0xF0, byte0 & 0x0F, byte1, byte2, sampleOffset);
}

// Audio thread.
void MInstrument::processEvents(int sampleIndex, bool lastSample)
{
    (void)sampleIndex;
    (void)lastSample;
}

void MInstrument::resetAllControllers() {}
