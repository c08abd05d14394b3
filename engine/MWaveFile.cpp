#include "MWaveFile.h"

#include "platform/Files.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
constexpr std::uint64_t kRiffHeaderBytes = 12;
constexpr std::uint64_t kChunkHeaderBytes = 8;
constexpr std::size_t kChunkIdBytes = 4;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kLastPrintable = 0x7E;
constexpr std::uint64_t kFormatBytes = 16;
constexpr std::uint64_t kSamplerHeaderBytes = 36;
constexpr std::uint64_t kSampleLoopBytes = 24;
constexpr std::uint32_t kIntegerPcm = 1;
// Writers that leave the pad byte out of an odd "inst" chunk's size still write the byte.
constexpr std::uint64_t kUnpaddedInstBytes = 7;
constexpr float kFullScale32 = 1.0f / 2147483648.0f; // 2^-31

std::uint32_t le16(const std::uint8_t* p) noexcept
{
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8);
}

std::uint32_t le32(const std::uint8_t* p) noexcept
{
    return le16(p) | (le16(p + 2) << 16);
}

bool hasId(const std::uint8_t* p, const char* id) noexcept
{
    return std::memcmp(p, id, kChunkIdBytes) == 0;
}

// Every chunk id is four printable ASCII characters; a pad byte (zero) never is one.
bool isPlausibleChunkId(const std::uint8_t* p) noexcept
{
    return std::all_of(p, p + kChunkIdBytes,
                       [](std::uint8_t c) { return c >= kFirstPrintable && c <= kLastPrintable; });
}

// A stored sample as a signed 32-bit integer whose top bytes are the stored bytes; 8-bit data
// are unsigned around 128, so their sign bit is flipped.
std::int32_t widenedSample(const std::uint8_t* p, int bytes) noexcept
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * (4 - bytes + i));
    if (bytes == 1)
        v ^= 0x80000000u;
    return static_cast<std::int32_t>(v);
}

template <typename Sample> Sample convertSample(std::int32_t x) noexcept
{
    if constexpr (std::is_same<Sample, std::int16_t>::value)
        return static_cast<std::int16_t>(x / 65536); // truncates toward zero
    else
        return static_cast<float>(x) * kFullScale32;
}

// Each reading thread has its own conversion buffer, taken once and kept for the thread's life.
std::uint8_t* conversionBuffer() noexcept
{
    thread_local std::unique_ptr<std::uint8_t[]> buffer;
    if (buffer == nullptr)
        buffer.reset(new (std::nothrow) std::uint8_t[MSoundFile::kConversionBufferBytes]);
    return buffer.get();
}
} // namespace

bool MWaveFile::readBytes(void* destination, std::size_t count) noexcept
{
    return std::fread(destination, 1, count, file.get()) == count;
}

// Load or engine thread.
bool MWaveFile::open(const std::string& samplePath, std::FILE*, std::uint64_t)
{
    close();
    path = samplePath;
    file.reset(platform::openFileUtf8(path.c_str()));
    if (file == nullptr)
        return false;
    if (!parse())
    {
        close();
        return false;
    }
    seekFrame(0);
    return true;
}

// Load or engine thread. A file of the size the parse saw is taken to be the file it parsed;
// any other size means the file was replaced, and it is parsed again.
bool MWaveFile::reopen()
{
    if (isOpen())
        return true;
    if (format.fileBytes < 0)
        return open(path, nullptr, 0);
    file.reset(platform::openFileUtf8(path.c_str()));
    if (file == nullptr)
        return false;
    if (platform::fileSize(file.get()) != format.fileBytes)
        return openParsed();
    seekFrame(0);
    return true;
}

// The file is open: parses it again (closed on failure).
bool MWaveFile::openParsed()
{
    if (!platform::seekFile(file.get(), 0) || !parse())
    {
        close();
        return false;
    }
    seekFrame(0);
    return true;
}

// Engine thread.
std::unique_ptr<MSoundFile> MWaveFile::openStreamReader() const
{
    std::unique_ptr<MWaveFile> reader(new (std::nothrow) MWaveFile());
    if (reader == nullptr)
        return nullptr;
    reader->path = path;
    reader->format = format;
    if (!reader->reopen())
        return nullptr;
    return reader;
}

void MWaveFile::close()
{
    file.reset();
}

bool MWaveFile::parse()
{
    format = Format();
    nextFrame = 0;

    std::uint8_t head[kRiffHeaderBytes];
    if (!readBytes(head, sizeof(head)) || !hasId(head, "RIFF") || !hasId(head + 8, "WAVE"))
        return false;
    format.riffSize = le32(head + 4);
    const std::int64_t bytesInFile = platform::fileSize(file.get());
    if (bytesInFile < 0)
        return false;
    const auto fileEnd = static_cast<std::uint64_t>(bytesInFile);

    bool formatSeen = false;
    bool dataSeen = false;
    std::uint64_t dataSize = 0;
    // Every chunk moves the offset on by at least its header, so the walk ends.
    for (std::uint64_t offset = kRiffHeaderBytes; offset < format.riffSize + kChunkHeaderBytes;)
    {
        std::uint8_t chunk[kChunkHeaderBytes];
        if (!platform::seekFile(file.get(), offset) || !readBytes(chunk, sizeof(chunk)))
            break;
        std::uint64_t size = le32(chunk + 4);
        const std::uint64_t body = offset + kChunkHeaderBytes;
        if (hasId(chunk, "fmt "))
        {
            if (!readFormat(size))
                return false;
            formatSeen = true;
        }
        else if (hasId(chunk, "data"))
        {
            if (!formatSeen)
                return false;
            format.dataStart = body;
            dataSize = std::min(size, fileEnd > body ? fileEnd - body : 0);
            dataSeen = true;
        }
        else if (hasId(chunk, "smpl"))
            readSampler(size);
        else if (hasId(chunk, "inst") && size == kUnpaddedInstBytes)
            size = kUnpaddedInstBytes + 1;
        offset = size % 2 != 0 ? afterOddChunk(body + size) : body + size;
    }
    if (!formatSeen || !dataSeen)
        return false;
    format.frames = dataSize / format.frameSize;
    format.fileBytes = bytesInFile;
    return format.frames > 0;
}

// RIFF pads an odd-sized chunk with a byte its size leaves out, but not every writer writes
// it. The pad byte is stepped over only when the unpadded position holds no chunk id and the
// position after the pad byte does, so files that rely on either reading keep working.
std::uint64_t MWaveFile::afterOddChunk(std::uint64_t unpadded)
{
    std::uint8_t ids[kChunkIdBytes + 1];
    if (!platform::seekFile(file.get(), unpadded) || !readBytes(ids, sizeof(ids)))
        return unpadded;
    return !isPlausibleChunkId(ids) && isPlausibleChunkId(ids + 1) ? unpadded + 1 : unpadded;
}

bool MWaveFile::readFormat(std::uint64_t chunkSize)
{
    std::uint8_t fields[kFormatBytes];
    if (chunkSize < kFormatBytes || !readBytes(fields, sizeof(fields)))
        return false;
    const std::uint32_t audioFormat = le16(fields);
    const std::uint32_t channelCount = le16(fields + 2);
    const std::uint32_t rate = le32(fields + 4);
    const std::uint32_t blockAlign = le16(fields + 12);
    const std::uint32_t bits = le16(fields + 14);
    if (audioFormat != kIntegerPcm || (channelCount != 1 && channelCount != 2) || rate == 0 ||
        rate > INT32_MAX)
        return false;
    // Frames are read and converted as channels x bytes per sample, so the block align must be
    // exactly that: a zero frame size or any padding would misplace every sample.
    const std::uint32_t bytes = bits / 8;
    const std::uint32_t size = blockAlign != 0 ? blockAlign : channelCount * bits / 8;
    if (size == 0 || size != channelCount * bytes)
        return false;
    format.sampleRate = static_cast<std::int32_t>(rate);
    format.channels = static_cast<std::int32_t>(channelCount);
    format.frameSize = size;
    format.bytesPerSample = static_cast<std::int32_t>(bytes);
    return true;
}

void MWaveFile::readSampler(std::uint64_t chunkSize)
{
    std::uint8_t sampler[kSamplerHeaderBytes];
    if (chunkSize < kSamplerHeaderBytes || !readBytes(sampler, sizeof(sampler)))
        return;
    format.samplerInfo = true;
    format.rootNote = static_cast<std::int8_t>(sampler[12]);
    // Only a loop record the chunk really holds counts as a loop.
    std::uint8_t first[kSampleLoopBytes];
    if (le32(sampler + 28) == 0 || chunkSize < kSamplerHeaderBytes + kSampleLoopBytes ||
        !readBytes(first, sizeof(first)))
        return;
    format.loop = true;
    format.loopStart = static_cast<std::int32_t>(le32(first + 8));
    format.loopEnd = static_cast<std::int32_t>(le32(first + 12));
}

// Load or engine thread.
void MWaveFile::seekFrame(std::uint64_t frame)
{
    if (!isOpen())
        return;
    // Reads go to their frame's offset themselves: a seek costs nothing.
    nextFrame = std::min(frame, format.frames);
}

template <typename Sample>
std::uint64_t MWaveFile::readConverted(Sample* destination, std::uint64_t frameCount)
{
    const std::int32_t bytesPerSample = format.bytesPerSample;
    const std::uint64_t frameSize = format.frameSize;
    const auto channels = static_cast<std::uint64_t>(format.channels);
    if (!isOpen() || destination == nullptr || bytesPerSample < 1 || bytesPerSample > 4)
        return 0;
    const std::uint64_t wanted = std::min(frameCount, format.frames - nextFrame);
    // Whole frames from the next one on, at most `frames` into `into`; the frames read.
    const auto readFrames = [&](void* into, std::uint64_t frames)
    {
        const std::uint64_t got = platform::readFileAt(file.get(), format.dataStart + nextFrame * frameSize,
                                                       into, static_cast<std::size_t>(frames * frameSize)) /
                                  frameSize;
        nextFrame += got;
        return got;
    };
    // 16-bit data for 16-bit buffers are read straight into them, in one read.
    if constexpr (std::is_same<Sample, std::int16_t>::value)
        if (bytesPerSample == 2)
            return readFrames(destination, wanted);

    std::uint8_t* const buffer = conversionBuffer();
    if (buffer == nullptr)
        return 0;
    const std::uint64_t piece = MSoundFile::kConversionBufferBytes / frameSize;
    std::uint64_t done = 0;
    while (done < wanted)
    {
        const std::uint64_t chunk = std::min(wanted - done, piece);
        const std::uint64_t got = readFrames(buffer, chunk);
        Sample* out = destination + done * channels;
        const std::uint64_t samples = got * channels;
        for (std::uint64_t i = 0; i < samples; ++i)
            out[i] = convertSample<Sample>(
                widenedSample(buffer + i * static_cast<std::uint64_t>(bytesPerSample), bytesPerSample));
        done += got;
        if (got < chunk)
            break;
    }
    return done;
}

std::uint64_t MWaveFile::readFrames16(std::int16_t* destination, std::uint64_t frameCount)
{
    return readConverted(destination, frameCount);
}

std::uint64_t MWaveFile::readFramesFloat(float* destination, std::uint64_t frameCount)
{
    return readConverted(destination, frameCount);
}
