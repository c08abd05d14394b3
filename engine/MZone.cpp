#include "MZone.h"

#include "MInstrument.h"

#include <cstring>

MZone::MZone(MInstrument* ownerInstrument, const std::string& samplePath, std::FILE* instrumentFile,
             std::uint64_t bytePosition)
    : owner(ownerInstrument), streaming(ownerInstrument->settings.activeStreaming != 0),
      sixteenBit(ownerInstrument->settings.active16BitBuffers != 0),
      bufferFrames(ownerInstrument->settings.activeStreamBufferFrames)
{
    std::memset(&settings, 0, sizeof(settings));
    openSound(samplePath, instrumentFile, bytePosition);
}

MZone::~MZone() { owner->silenceAllVoices(); }

bool MZone::openSound(const std::string& path, std::FILE* instrumentFile, std::uint64_t bytePosition)
{
    (void)path;
    (void)instrumentFile;
    (void)bytePosition;
    return false;
}

void MZone::update() {}

void MZone::clampPoints() {}

void MZone::preloadStream() {}

void MZone::loadToMemory() {}

// Audio thread.
void MZone::getFrame(std::uint64_t frame, float& left, float& right) const noexcept
{
    (void)frame;
    left = right = 0.0f;
}

std::uint64_t MZone::readFrames(const MStreamBuffer& buffer, std::uint64_t frameCount, std::uint64_t frameOffset)
{
    (void)buffer;
    (void)frameCount;
    (void)frameOffset;
    return 0;
}

std::uint64_t MZone::fillStreamBuffer(std::uint64_t samplePosition, const MStreamBuffer& buffer)
{
    (void)buffer;
    return samplePosition;
}
