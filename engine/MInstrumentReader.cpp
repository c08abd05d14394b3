#include "MInstrumentReader.h"

#include "MGroup.h"
#include "MInstrument.h"
#include "MRecordSanitiser.h"
#include "MZone.h"
#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

namespace
{
// Where the embedded sample header keeps the fields that size its frames.
constexpr std::size_t kHeaderChannelsOffset = 8;
constexpr std::size_t kHeaderFramesOffset = 16;

struct FileCloser
{
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::uint64_t decodeLittleEndian(const std::uint8_t* bytes, std::size_t count) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

// The little-endian items of an instrument file. Positions are asked of the file each time,
// because embedded sample sources move the same file; every length is bounded by the bytes
// left, and a missing item reads as 0, empty or "not read".
class ItemReader
{
public:
    explicit ItemReader(std::FILE* stream) noexcept
        : file(stream),
          size(static_cast<std::uint64_t>(std::max<std::int64_t>(platform::fileSize(stream), 0)))
    {
    }

    std::FILE* stream() const noexcept { return file; }
    std::uint64_t end() const noexcept { return size; }

    std::uint64_t position() const noexcept
    {
        const std::int64_t at = platform::tellFile(file);
        return at < 0 ? size : static_cast<std::uint64_t>(at);
    }

    std::uint64_t bytesLeft() const noexcept
    {
        const std::uint64_t at = position();
        return at < size ? size - at : 0;
    }

    // A stream that failed reads nothing more, so it counts as ended.
    bool atEnd() const noexcept { return std::ferror(file) != 0 || bytesLeft() == 0; }

    // Positions beyond the end of the file are taken as its end.
    void seek(std::uint64_t offset) noexcept { platform::seekFile(file, std::min(offset, size)); }
    void skip(std::uint64_t count) noexcept { seek(position() + std::min(count, bytesLeft())); }

    bool readBytes(void* destination, std::size_t count) noexcept
    {
        return std::fread(destination, 1, count, file) == count;
    }

    // EOF when the file has ended.
    int readByte() noexcept { return std::fgetc(file); }

    std::int32_t readInt32() noexcept
    {
        std::uint8_t raw[4];
        return readBytes(raw, sizeof(raw)) ? static_cast<std::int32_t>(decodeLittleEndian(raw, sizeof(raw)))
                                           : 0;
    }

    // The whole record, or nothing: a record cut by the end of the file leaves it as it was.
    template <typename Record> bool readRecord(Record& record) noexcept
    {
        Record incoming;
        if (!readBytes(&incoming, sizeof(incoming)))
            return false;
        record = incoming;
        return true;
    }

    std::string readText(std::size_t maximum) { return readString(file, maximum); }

    bool readTag() noexcept
    {
        char tag[kZuqFileTagBytes];
        return readBytes(tag, sizeof(tag)) && std::memcmp(tag, kZuqFileTag, sizeof(tag)) == 0;
    }

private:
    std::FILE* file;
    std::uint64_t size;
};

// Length in bytes of one embedded sample's frames, read from its header; none when the header
// is cut short or its frames would not fit in the rest of the file (a damaged sample).
std::optional<std::uint64_t> readEmbeddedDataBytes(ItemReader& items, std::uint64_t bytesPerSample) noexcept
{
    std::uint8_t header[kEmbeddedSampleHeaderBytes];
    if (!items.readBytes(header, sizeof(header)))
        return std::nullopt;
    const auto channels = static_cast<std::int32_t>(decodeLittleEndian(header + kHeaderChannelsOffset, 4));
    const auto frames = static_cast<std::int64_t>(decodeLittleEndian(header + kHeaderFramesOffset, 8));
    if (channels < 0 || frames < 0)
        return std::nullopt;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(channels) * bytesPerSample;
    if (frameBytes != 0 && static_cast<std::uint64_t>(frames) > items.bytesLeft() / frameBytes)
        return std::nullopt;
    return static_cast<std::uint64_t>(frames) * frameBytes;
}
} // namespace

std::string readString(std::FILE* file, std::size_t maximum)
{
    std::string text;
    for (std::size_t i = 0; i <= maximum; ++i)
    {
        const int c = std::fgetc(file);
        if (c == EOF || c == 0)
            break;
        if (text.size() < maximum)
            text.push_back(static_cast<char>(c));
    }
    return text;
}

namespace
{
// A name that is taken from the instrument's folder: not empty, without a drive letter, not
// rooted, and the instrument's path not relative to the current folder.
bool isFolderRelative(const std::string& sampleName, const std::string& name,
                      const std::string& instrumentPath, platform::PathStyle style)
{
    if (sampleName.empty() || platform::hasDriveLetter(sampleName))
        return false;
    const bool rooted = style == platform::PathStyle::windows ? sampleName.front() == '\\'
                                                              : name.front() == platform::separatorOf(style);
    return !rooted && (instrumentPath.empty() || instrumentPath.front() != '.');
}
} // namespace

std::string resolveSamplePath(const std::string& sampleName, const std::string& instrumentPath,
                              platform::PathStyle style)
{
    if (sampleName.empty() || platform::hasDriveLetter(sampleName))
        return sampleName;

    // Windows opens names with either separator, so the early answers keep the name as stored;
    // POSIX needs its own separator in every answer.
    const bool windows = style == platform::PathStyle::windows;
    const char separator = platform::separatorOf(style);
    std::string name = platform::withSeparators(sampleName, style);
    if (!isFolderRelative(sampleName, name, instrumentPath, style))
        return windows ? sampleName : name;

    const std::string up = std::string("..") + separator;
    int levelsUp = 0;
    std::size_t afterLast = 0;
    for (auto at = name.find(up); at != std::string::npos; at = name.find(up, at + up.size()))
    {
        ++levelsUp;
        afterLast = at + up.size();
    }
    name.erase(0, afterLast);

    std::string folder = instrumentPath;
    platform::removeLastComponent(folder, style);
    for (int level = 0; level < levelsUp; ++level)
        if (!platform::removeLastComponent(folder, style))
            break;
    return folder + separator + name;
}

std::string systemSamplePath(const std::string& sampleName, const std::string& instrumentPath,
                             platform::PathStyle style)
{
    const std::string name = platform::withSeparators(sampleName, style);
    std::string folder = instrumentPath;
    if (!isFolderRelative(sampleName, name, instrumentPath, style) ||
        !platform::removeLastComponent(folder, style))
        return {};
    const std::string path = folder + platform::separatorOf(style) + name;
    return path != resolveSamplePath(sampleName, instrumentPath, style) ? path : std::string();
}

// One load of an instrument file into the engine: the groups, zones and samples after the
// file's head. Sample positions recorded for sharing live as long as this object.
class MInstrumentReader
{
public:
    MInstrumentReader(MInstrument& target, const std::string& path,
                      std::unique_lock<platform::EngineMutex>& held)
        : engine(target), instrumentPath(path), guard(held)
    {
    }

    // Load thread. False when the head is refused or the delegate cancels.
    bool read(FileHandle file);

private:
    void readInstrumentSettings(ItemReader& items);
    void readImage(ItemReader& items);
    void readStringList(ItemReader& items);
    bool readGroup(ItemReader& items, int groupIndex, int groupCount);
    bool readZone(ItemReader& items, MGroup& group, int groupIndex, int groupCount, int zoneIndex,
                  int zoneCount);
    std::unique_ptr<MZone> openEmbeddedZone(ItemReader& items, const std::string& sampleName);
    std::unique_ptr<MZone> openSampleZone(const std::string& sampleName, const std::string& resolvedPath);
    bool reportProgress(float fraction, const MGroup& group, const std::string& sampleName);
    bool loadLocatedZone(ItemReader& items, MGroup& group, const std::string& resolvedPath);
    std::string askForMissingSample(const std::string& resolvedPath);
    void takeZone(ItemReader& items, MGroup& group, std::unique_ptr<MZone> zone);

    MInstrument& engine;
    const std::string& instrumentPath;
    std::unique_lock<platform::EngineMutex>& guard;
    bool embedded = false;
    std::unordered_map<std::string, std::uint64_t> sharedSamples;
    int failedLocates = 0;
};

bool MInstrumentReader::read(FileHandle file)
{
    ItemReader items(file.get());
    if (!items.readTag() || items.readInt32() < kMinimumFileVersion)
        return false;

    embedded = items.readByte() != 0; // a flag the file cannot give (EOF) counts as set
    if (embedded)
        engine.embeddedFile = file.release();

    engine.title = items.readText(kMaxFileString);
    engine.vendor = items.readText(kMaxFileString);
    readInstrumentSettings(items);
    engine.info = items.readText(kMaxFileString);
    readImage(items);
    engine.layoutXml = items.readText(kMaxLayoutString);
    readStringList(items);

    engine.applyEngineSettings();
    if (!engine.createVoices())
        return false;

    const std::int32_t groupCount = items.readInt32();
    for (int g = 0; g < groupCount && !items.atEnd(); ++g)
        if (!readGroup(items, g, groupCount))
        {
            // Cancelled: what was read stays, with parameters that match its settings.
            engine.updateParameters();
            return false;
        }

    if (engine.activeGroups.empty() && !engine.groups.empty())
        engine.activateGroup(engine.groups.front());
    engine.setCurrentGroup(0);
    engine.updateParameters();
    return true;
}

void MInstrumentReader::readInstrumentSettings(ItemReader& items)
{
    MInstrumentSettings incoming;
    if (!items.readRecord(incoming))
        return;
    sanitiseRecord(incoming);
    // The fields in use keep matching the voice pool until applyEngineSettings rebuilds it.
    incoming.activeStreamBufferFrames = engine.settings.activeStreamBufferFrames;
    incoming.active16BitBuffers = engine.settings.active16BitBuffers;
    incoming.activeStreaming = engine.settings.activeStreaming;
    incoming.activePolyphony = engine.settings.activePolyphony;
    engine.settings = incoming;
}

void MInstrumentReader::readImage(ItemReader& items)
{
    const std::int32_t length = items.readInt32();
    if (length <= 0)
        return;
    const auto bytes = static_cast<std::uint64_t>(length);
    if (bytes > items.bytesLeft())
    {
        items.seek(items.end());
        return;
    }
    engine.image.resize(static_cast<std::size_t>(bytes));
    if (!items.readBytes(engine.image.data(), engine.image.size()))
        engine.image.clear();
}

void MInstrumentReader::readStringList(ItemReader& items)
{
    const std::int32_t count = items.readInt32();
    if (count <= 0)
        return;
    engine.stringList.clear();
    for (int i = 0; i < count && !items.atEnd(); ++i)
        engine.stringList.push_back(items.readText(kMaxFileString));
}

bool MInstrumentReader::readGroup(ItemReader& items, int groupIndex, int groupCount)
{
    MGroup* group = engine.addGroup(items.readText(kMaxFileString));
    if (items.readRecord(group->settings))
        sanitiseRecord(group->settings);

    const std::int32_t zoneCount = items.readInt32();
    for (int z = 0; z < zoneCount && !items.atEnd(); ++z)
        if (!readZone(items, *group, groupIndex, groupCount, z, zoneCount))
            return false;

    group->updateZones();
    // The stored flag activates only when it is exactly 1; any other value leaves the group
    // inactive, and the flag then says so.
    if (group->settings.active == 1)
        engine.activateGroup(group);
    else
        group->settings.active = 0;
    return true;
}

bool MInstrumentReader::readZone(ItemReader& items, MGroup& group, int groupIndex, int groupCount,
                                 int zoneIndex, int zoneCount)
{
    const std::string sampleName = items.readText(kMaxFileString);
    const std::string resolvedPath = resolveSamplePath(sampleName, instrumentPath);
    auto zone = embedded ? openEmbeddedZone(items, sampleName) : openSampleZone(sampleName, resolvedPath);

    const float fraction =
        static_cast<float>(zoneIndex) / static_cast<float>(zoneCount) / static_cast<float>(groupCount) +
        static_cast<float>(groupIndex) / static_cast<float>(groupCount);
    if (!reportProgress(fraction, group, sampleName))
        return false;

    if (zone != nullptr && zone->isLoaded())
        takeZone(items, group, std::move(zone));
    else
    {
        zone.reset();
        if (!loadLocatedZone(items, group, resolvedPath))
            items.skip(sizeof(MZoneSettings));
    }
    return true;
}

// The sample where the operating system finds it, else where the text resolution puts it.
std::unique_ptr<MZone> MInstrumentReader::openSampleZone(const std::string& sampleName,
                                                         const std::string& resolvedPath)
{
    const std::string systemPath = systemSamplePath(sampleName, instrumentPath);
    if (!systemPath.empty())
    {
        auto zone = std::make_unique<MZone>(&engine, systemPath, nullptr, std::uint64_t{0});
        if (zone->isLoaded())
            return zone;
    }
    return std::make_unique<MZone>(&engine, resolvedPath, nullptr, std::uint64_t{0});
}

std::unique_ptr<MZone> MInstrumentReader::openEmbeddedZone(ItemReader& items, const std::string& sampleName)
{
    const std::uint64_t here = items.position();
    if (!sampleName.empty())
    {
        const auto shared = sharedSamples.find(sampleName);
        if (shared != sharedSamples.end())
        {
            auto zone = std::make_unique<MZone>(&engine, std::string(), items.stream(), shared->second);
            items.seek(here);
            return zone;
        }
    }

    const std::uint64_t bytesPerSample = engine.settings.use16BitBuffers != 0 ? 2 : 4;
    const auto dataBytes = readEmbeddedDataBytes(items, bytesPerSample);
    if (!dataBytes)
    {
        // A header that claims more than the file holds: nothing after it can be trusted.
        items.seek(items.end());
        return nullptr;
    }
    if (!sampleName.empty())
        sharedSamples.emplace(sampleName, here);
    auto zone = std::make_unique<MZone>(&engine, std::string(), items.stream(), here);
    items.seek(here + kEmbeddedSampleHeaderBytes + *dataBytes);
    return zone;
}

bool MInstrumentReader::reportProgress(float fraction, const MGroup& group, const std::string& sampleName)
{
    ZUQDelegate* const delegate = engine.getDelegate();
    return delegate == nullptr || delegate->loadingProgress(fraction, group.name, sampleName);
}

bool MInstrumentReader::loadLocatedZone(ItemReader& items, MGroup& group, const std::string& resolvedPath)
{
    if (engine.getDelegate() == nullptr || failedLocates >= kMaxLocateAttempts)
        return false;
    const std::string located = askForMissingSample(resolvedPath);
    if (!located.empty())
    {
        auto zone = std::make_unique<MZone>(&engine, located, nullptr, std::uint64_t{0});
        if (zone->isLoaded())
        {
            takeZone(items, group, std::move(zone));
            return true;
        }
    }
    ++failedLocates;
    return false;
}

std::string MInstrumentReader::askForMissingSample(const std::string& resolvedPath)
{
    std::array<char, kLocateAnswerBytes> answer{};
    // The answer may wait for the user on the message thread: never hold the guard meanwhile.
    guard.unlock();
    engine.getDelegate()->locateMissingSample(resolvedPath, answer.data());
    guard.lock();
    // An answer without its NUL is no answer.
    const auto nul = std::find(answer.begin(), answer.end(), '\0');
    return nul != answer.end() ? std::string(answer.begin(), nul) : std::string();
}

void MInstrumentReader::takeZone(ItemReader& items, MGroup& group, std::unique_ptr<MZone> zone)
{
    if (items.readRecord(zone->settings))
        sanitiseRecord(zone->settings);
    // A preload of an embedded sample moves the shared file.
    const std::uint64_t next = items.position();
    zone->clampPoints();
    items.seek(next);
    group.addZone(zone.release());
}

bool MInstrument::load(const std::string& path)
{
    FileHandle file(platform::openFileUtf8(path.c_str()));
    if (file == nullptr)
        return false;

    std::unique_lock<platform::EngineMutex> guard(structureGuard);
    const bool wasSuspended = isSuspended();
    setSuspended(true);
    bool loaded = false;
    try
    {
        clear();
        resetAllControllers();
        MInstrumentReader reader(*this, path, guard);
        loaded = reader.read(std::move(file));
    }
    catch (const std::bad_alloc&)
    {
        loaded = false;
    }
    setSuspended(wasSuspended);
    return loaded;
}

std::int32_t MInstrument::readInfo(const std::string& path, std::string& text, bool wantVendor)
{
    const FileHandle file(platform::openFileUtf8(path.c_str()));
    if (file == nullptr)
        return 0;
    ItemReader items(file.get());
    if (!items.readTag())
        return 0;
    items.readInt32(); // version: any is answered
    items.readByte();  // embedded flag
    std::string title = items.readText(kMaxFileString);
    std::string vendor = items.readText(kMaxFileString);
    text = wantVendor ? std::move(vendor) : std::move(title);

    // A file too short for the record leaves zeros in the missing bytes.
    MInstrumentSettings head;
    std::memset(&head, 0, sizeof(head));
    items.readBytes(&head, sizeof(head));
    return static_cast<std::int32_t>(head.colour);
}
