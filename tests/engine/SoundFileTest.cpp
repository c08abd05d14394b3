/*
 * Checks how the WAV and embedded sample readers accept or refuse file headers, turn stored
 * samples into 16-bit and float frames, seek, read in pieces, reopen, and copy frames into a
 * bundle. Each case writes a file through the test-support writers into the fixture's temp folder,
 * then opens a reader on it. Every read goes into a buffer pre-filled with 7, so a test can see
 * exactly which samples a read left untouched. A reader must be opened before it reads, and a read
 * starts at the frame set by the last seekFrame. The embedded fixture keeps its file handles open
 * until it is destroyed, because several readers may share one handle.
 */
#include "engine/MEmbeddedSoundFile.h"
#include "engine/MWaveFile.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

using namespace testsupport;

namespace
{
// Stored samples as the file's integer domain holds them, frame by frame.
SampleGenerator fromList(std::vector<std::int32_t> values, int channels)
{
    // The lambda holds its own copy of the values, so it stays valid after the caller's vector is
    // gone. Samples are interleaved: stereo frame 1, channel 0 is values[2].
    return [values, channels](std::uint64_t frame, int channel) {
        return values[static_cast<size_t>(frame) * static_cast<size_t>(channels) +
                      static_cast<size_t>(channel)];
    };
}

// A 16-bit ramp value as a float read gives it: divided by 32768, so -32768 becomes -1.0 and 32767
// just under 1.
float rampFloat(std::uint64_t frame, int channel)
{
    return rampValue16(frame, channel) / 32768.0f;
}

// The buffer holds frames times channels samples, all set to 7 first. The count readFrames16
// returns goes to got only when a pointer is given.
std::vector<std::int16_t> read16(MSoundFile& sound, std::uint64_t frames, std::uint64_t* got = nullptr)
{
    std::vector<std::int16_t> out(static_cast<size_t>(frames) * static_cast<size_t>(sound.getNumChannels()),
                                  7);
    const auto n = sound.readFrames16(out.data(), frames);
    if (got != nullptr)
        *got = n;
    return out;
}

// Same as read16, but for float reads, with 7.0f marking samples the read did not write.
std::vector<float> readFloat(MSoundFile& sound, std::uint64_t frames, std::uint64_t* got = nullptr)
{
    std::vector<float> out(static_cast<size_t>(frames) * static_cast<size_t>(sound.getNumChannels()), 7.0f);
    const auto n = sound.readFramesFloat(out.data(), frames);
    if (got != nullptr)
        *got = n;
    return out;
}

class SoundFileTest : public ::testing::Test
{
protected:
    // The reopen test rewrites its file by calling this again with the default name and an edited
    // spec.
    std::string write(const WavSpec& spec, const std::string& name = "s.wav")
    {
        const auto path = folder.file(name);
        EXPECT_TRUE(writeWav(path, spec));
        return path;
    }

    // Opens a file of `frames` ramp frames after the case has edited its spec.
    bool openEdited(MWaveFile& wav, WavSpec& spec, const std::function<void(WavSpec&)>& edit,
                    std::uint64_t frames)
    {
        // The frame count is set before the edit runs, so an edit such as the zero-frames case can
        // override it.
        spec.frames = frames;
        edit(spec);
        // WAV files are opened by path alone, with no file handle and position 0.
        return wav.open(write(spec), nullptr, 0);
    }

    TempFolder folder;
};
} // namespace

// Each case stores raw integers and lists the 16-bit and float values they must read as. For
// example, 8-bit data is unsigned with 0x80 as zero, so 0xFF reads as 127 x 256 = 32512 and as
// 127/128 = 0.9921875. Wider data is cut to 16 bits toward zero: 24-bit 0xFFFFFF (-1) gives 0,
// while 0xFFFF00 (-256) gives -1.
TEST_F(SoundFileTest, ConvertsEveryStoredSampleFormat)
{
    struct Case
    {
        const char* what;
        int bits;
        int channels;
        std::vector<std::int32_t> stored;
        std::vector<std::int16_t> shorts;
        std::vector<float> floats;
    };
    // Float values divide by the format's full scale: 2^23 for 24 bits and 2^31 for 32 bits.
    // INT32_MAX / 2^31 rounds to exactly 1.0f in float.
    const Case cases[] = {
        {"8-bit stereo", 8, 2, {0x80, 0xFF}, {0, 32512}, {0.0f, 0.9921875f}},
        {"8-bit mono floor", 8, 1, {0x00}, {-32768}, {-1.0f}},
        {"16-bit stereo", 16, 2, {-32768, 32767}, {-32768, 32767}, {-1.0f, 32767.0f / 32768.0f}},
        {"24-bit extremes", 24, 1, {0x800000, 0x7FFFFF}, {-32768, 32767}, {-1.0f, 0.99999988f}},
        {"24-bit small negative",
         24,
         2,
         {0xFFFFFF, 0xFFFF00},
         {0, -1},
         {-1.0f / 8388608.0f, -256.0f / 8388608.0f}},
        {"32-bit truncates toward zero",
         32,
         1,
         {-65537, 65537},
         {-1, 1},
         {-65537.0f / 2147483648.0f, 65537.0f / 2147483648.0f}},
        {"32-bit extremes", 32, 2, {INT32_MIN, INT32_MAX}, {-32768, 32767}, {-1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WavSpec spec;
        spec.bitsPerSample = c.bits;
        spec.channels = c.channels;
        // The frame count comes from the number of stored values: two stereo values make one
        // frame.
        spec.frames = c.stored.size() / static_cast<size_t>(c.channels);
        spec.generator = fromList(c.stored, c.channels);
        MWaveFile wav;
        ASSERT_TRUE(wav.open(write(spec), nullptr, 0));
        EXPECT_EQ(wav.getBytesPerSample(), c.bits / 8);
        EXPECT_EQ(read16(wav, spec.frames), c.shorts);
        // read16 moved the position to the end of the data, so the float read needs a seek back to
        // frame 0.
        wav.seekFrame(0);
        const auto floats = readFloat(wav, spec.frames);
        for (size_t i = 0; i < c.floats.size(); ++i)
            EXPECT_FLOAT_EQ(floats[i], c.floats[i]) << "sample " << i;
    }
}

// Each edit spoils a file of 100 ramp frames in one way. The case's frames field is how many
// frames must still be readable, and 0 means open must fail. For example, truncateTo = 44 + 2 * 60
// + 1 leaves a 44-byte header and 2 bytes per frame, so 60 whole frames and one stray byte; the
// stray byte is dropped. A chunk that runs past the end of the file is accepted after the data but
// refused before it.
TEST_F(SoundFileTest, AcceptsOrRefusesLayouts)
{
    struct Case
    {
        const char* what;
        std::function<void(WavSpec&)> edit;
        std::uint64_t frames; // 0: refused
    };
    const Case cases[] = {
        {"plain", [](WavSpec&) {}, 100},
        {"fmt of 18 bytes", [](WavSpec& s) { s.fmtChunkSize = 18; }, 100},
        {"fmt of 40 bytes, stereo 24-bit",
         [](WavSpec& s) { s.fmtChunkSize = 40, s.channels = 2, s.bitsPerSample = 24; }, 100},
        {"block align 0", [](WavSpec& s) { s.blockAlign = 0; }, 100},
        {"inst of 7 then data",
         [](WavSpec& s) {
             s.inst = true, s.chunkOrder = {"fmt ", "inst", "data"};
         },
         100},
        {"cue and unknown chunks",
         [](WavSpec& s) {
             s.chunkOrder = {"LIST", "fmt ", "cue ", "junk", "data"};
         },
         100},
        {"odd LIST with its pad byte before data",
         [](WavSpec& s) {
             s.chunkOrder = {"fmt ", "LIST", "data"}, s.otherChunks["LIST"] = {'I', 'N', 'F', 'O', 'x'};
         },
         100},
        {"odd LIST without a pad byte before data",
         [](WavSpec& s)
         {
             s.chunkOrder = {"fmt ", "LIST", "data"}, s.otherChunks["LIST"] = {'I', 'N', 'F', 'O', 'x'},
             s.padOddChunks = false;
         },
         100},
        {"data beyond the end of the file", [](WavSpec& s) { s.sizeFields["data"] = 0x7FFFFFF0; }, 100},
        {"file cut inside the data", [](WavSpec& s) { s.truncateTo = 44 + 2 * 60 + 1; }, 60},
        {"chunk after data runs past the end",
         [](WavSpec& s) {
             s.chunkOrder = {"fmt ", "data", "junk"}, s.sizeFields["junk"] = 0xFFFFFFF0;
         },
         100},
        {"chunk before data runs past the end",
         [](WavSpec& s) {
             s.chunkOrder = {"fmt ", "junk", "data"}, s.sizeFields["junk"] = 0xFFFFFFF0;
         },
         0},
        {"zero frame size", [](WavSpec& s) { s.bitsPerSample = 0, s.blockAlign = 0; }, 0},
        {"block align too large", [](WavSpec& s) { s.blockAlign = 4; }, 0},
        {"block align too small", [](WavSpec& s) { s.channels = 2, s.blockAlign = 2; }, 0},
        {"12 bits", [](WavSpec& s) { s.bitsPerSample = 12, s.blockAlign = 2; }, 0},
        {"data before fmt",
         [](WavSpec& s) {
             s.chunkOrder = {"data", "fmt "};
         },
         0},
        {"no data", [](WavSpec& s) { s.chunkOrder = {"fmt "}; }, 0},
        {"no fmt",
         [](WavSpec& s) {
             s.chunkOrder = {"junk", "data"};
         },
         0},
        {"zero frames", [](WavSpec& s) { s.frames = 0; }, 0},
        {"data smaller than one frame",
         [](WavSpec& s) { s.bitsPerSample = 24, s.channels = 2, s.frames = 1, s.sizeFields["data"] = 5; }, 0},
        {"float format", [](WavSpec& s) { s.audioFormat = 3, s.bitsPerSample = 32; }, 0},
        {"compressed format", [](WavSpec& s) { s.audioFormat = 2; }, 0},
        {"three channels", [](WavSpec& s) { s.channels = 3; }, 0},
        {"no channels", [](WavSpec& s) { s.channels = 0, s.blockAlign = 2; }, 0},
        {"sample rate 0", [](WavSpec& s) { s.sampleRate = 0; }, 0},
        {"fmt shorter than 16 bytes", [](WavSpec& s) { s.sizeFields["fmt "] = 14; }, 0},
        {"file cut inside fmt", [](WavSpec& s) { s.truncateTo = 30; }, 0},
        {"RIFF size too small for any chunk", [](WavSpec& s) { s.riffSizeOverride = 4; }, 0},
        {"not RIFF", [](WavSpec& s) { s.riffTag = "RIFX"; }, 0},
        {"not WAVE", [](WavSpec& s) { s.waveTag = "AVI "; }, 0},
        {"empty file", [](WavSpec& s) { s.truncateTo = 1; }, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WavSpec spec;
        MWaveFile wav;
        // Every case starts from the same 100-frame spec before its edit is applied.
        const bool opened = openEdited(wav, spec, c.edit, 100);
        EXPECT_EQ(opened, c.frames > 0);
        EXPECT_EQ(wav.isOpen(), opened);
        // A reader that failed to open must report zero frames and leave the caller's buffer
        // exactly as it was.
        if (!opened)
        {
            std::int16_t untouched = 7;
            EXPECT_EQ(wav.readFrames16(&untouched, 1), 0u);
            EXPECT_EQ(untouched, 7);
            continue;
        }
        EXPECT_EQ(wav.getNumFrames(), c.frames);
        EXPECT_EQ(wav.getNumChannels(), spec.channels);
        std::uint64_t got = 0;
        // This asks for 10 more frames than the file has, to show that reads stop at the end of
        // the data.
        const auto shorts = read16(wav, c.frames + 10, &got);
        EXPECT_EQ(got, c.frames);
        // Only channel 0 of each frame is checked against the ramp.
        for (std::uint64_t f = 0; f < got; ++f)
            ASSERT_EQ(shorts[static_cast<size_t>(f) * static_cast<size_t>(spec.channels)], rampValue16(f, 0))
                << f;
    }
}

// Cases that add a smpl chunk but set no unity note expect 60, and cases with no sampler info
// expect 0. Only the first loop record counts. A unity note of 0x1C8 keeps only its low byte, 0xC8
// = 200, which reads as the signed value -56. A smpl chunk shorter than its header gives no
// sampler info, but the file still opens.
TEST_F(SoundFileTest, ReadsSamplerChunk)
{
    struct Case
    {
        const char* what;
        std::function<void(WavSpec&)> edit;
        bool samplerInfo;
        bool loop;
        std::int64_t loopStart;
        std::int64_t loopEnd;
        std::int8_t rootNote;
    };
    const Case cases[] = {
        {"no smpl", [](WavSpec&) {}, false, false, 0, 0, 0},
        {"no loops", [](WavSpec& s) { s.smpl = true, s.unityNote = 64; }, true, false, 0, 0, 64},
        {"two loops: the first counts",
         [](WavSpec& s) {
             s.smpl = true, s.loops = {{100, 200}, {300, 400}};
         },
         true, true, 100, 200, 60},
        {"after the data",
         [](WavSpec& s) {
             s.smpl = true, s.loops = {{10, 20}}, s.chunkOrder = {"fmt ", "data", "smpl"};
         },
         true, true, 10, 20, 60},
        {"behind an inst of 7",
         [](WavSpec& s) {
             s.inst = true, s.smpl = true, s.loops = {{5, 9}},
             s.chunkOrder = {"fmt ", "inst", "smpl", "data"};
         },
         true, true, 5, 9, 60},
        {"behind an odd LIST with its pad byte",
         [](WavSpec& s)
         {
             s.smpl = true, s.loops = {{5, 9}}, s.otherChunks["LIST"] = {'I', 'N', 'F', 'O', 'x'},
             s.chunkOrder = {"fmt ", "LIST", "smpl", "data"};
         },
         true, true, 5, 9, 60},
        {"behind an odd LIST without a pad byte",
         [](WavSpec& s)
         {
             s.smpl = true, s.loops = {{5, 9}}, s.otherChunks["LIST"] = {'I', 'N', 'F', 'O', 'x'},
             s.padOddChunks = false, s.chunkOrder = {"fmt ", "LIST", "smpl", "data"};
         },
         true, true, 5, 9, 60},
        {"unity note is a signed byte", [](WavSpec& s) { s.smpl = true, s.unityNote = 0x1C8; }, true, false,
         0, 0, -56},
        {"signed loop points",
         [](WavSpec& s) {
             s.smpl = true, s.loops = {{-5, -1}};
         },
         true, true, -5, -1, 60},
        {"a count without records is no loop", [](WavSpec& s) { s.smpl = true, s.smplDeclaredLoops = 2; },
         true, false, 0, 0, 60},
        {"chunk shorter than its header", [](WavSpec& s) { s.smpl = true, s.sizeFields["smpl"] = 20; }, false,
         false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WavSpec spec;
        MWaveFile wav;
        // The sampler cases use 1000 frames, so that loop points such as 300 to 400 fall inside
        // the data.
        ASSERT_TRUE(openEdited(wav, spec, c.edit, 1000));
        EXPECT_EQ(wav.hasSamplerInfo(), c.samplerInfo);
        EXPECT_EQ(wav.hasLoop(), c.loop);
        EXPECT_EQ(wav.getLoopStart(), c.loopStart);
        EXPECT_EQ(wav.getLoopEnd(), c.loopEnd);
        EXPECT_EQ(wav.getRootNote(), c.rootNote);
    }
}

TEST_F(SoundFileTest, ReadsInPiecesExactlyAsInOnePass)
{
    WavSpec spec;
    spec.bitsPerSample = 24;
    spec.channels = 2;
    // 24-bit stereo frames take 6 bytes each, so 100000 frames come to 600,000 bytes.
    spec.frames = 100000; // 600,000 bytes: more than two conversion buffers
    MWaveFile wav;
    ASSERT_TRUE(wav.open(write(spec), nullptr, 0));

    std::uint64_t got = 0;
    const auto whole16 = read16(wav, spec.frames, &got);
    EXPECT_EQ(got, spec.frames);
    wav.seekFrame(0);
    std::vector<std::int16_t> pieces16;
    // 44100 + 44100 + 11800 = 100000 frames. Reading in these pieces must give the same samples as
    // one whole read.
    for (const std::uint64_t n : {44100u, 44100u, 11800u})
    {
        const auto part = read16(wav, n, &got);
        EXPECT_EQ(got, n);
        pieces16.insert(pieces16.end(), part.begin(), part.end());
    }
    EXPECT_EQ(pieces16, whole16);
    // Channel 1 sits at odd indices, so frame f is found at 2f + 1.
    for (std::uint64_t f = 0; f < spec.frames; f += 997)
        EXPECT_EQ(whole16[static_cast<size_t>(2 * f + 1)], rampValue16(f, 1));

    wav.seekFrame(0);
    const auto wholeFloat = readFloat(wav, spec.frames, &got);
    EXPECT_EQ(got, spec.frames);
    wav.seekFrame(44100);
    // Seeking to frame 44100 leaves 55900 of the 100000 frames. They must match the whole read
    // from sample 2 x 44100 onward.
    const auto tail = readFloat(wav, 55900, &got);
    EXPECT_EQ(got, 55900u);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), wholeFloat.begin() + 2 * 44100));
    EXPECT_FLOAT_EQ(wholeFloat[2 * 99999], rampFloat(99999, 0));
}

TEST_F(SoundFileTest, SeeksAndNeverReadsPastTheData)
{
    WavSpec spec;
    spec.channels = 2;
    spec.frames = 50;
    spec.smpl = true; // a chunk after the data, whose bytes must not be read as frames
    spec.chunkOrder = {"fmt ", "data", "smpl"};
    MWaveFile wav;
    ASSERT_TRUE(wav.open(write(spec), nullptr, 0));
    for (const std::uint64_t frame : {0u, 1u, 17u, 49u})
    {
        wav.seekFrame(frame);
        const auto one = read16(wav, 1);
        EXPECT_EQ(one[0], rampValue16(frame, 0));
        EXPECT_EQ(one[1], rampValue16(frame, 1));
    }
    std::uint64_t got = 0;
    wav.seekFrame(45);
    const auto tail = read16(wav, 10, &got);
    // A seek to 45 leaves 5 of the 50 frames, so a request for 10 returns 5.
    EXPECT_EQ(got, 5u);
    // Index 10 is channel 0 of the sixth frame asked for, past the data, so it still holds the
    // fill value 7.
    EXPECT_EQ(tail[10], 7) << "frames after the data stay as they were";
    wav.seekFrame(50);
    read16(wav, 1, &got);
    EXPECT_EQ(got, 0u);
    // A frame far past the end must return nothing, not bytes from elsewhere in the file.
    wav.seekFrame(1u << 31);
    readFloat(wav, 1, &got);
    EXPECT_EQ(got, 0u);
}

TEST_F(SoundFileTest, ReopensWithWhatItLearnedAndFailsQuietlyWhenTheFileIsGone)
{
    WavSpec spec;
    spec.frames = 10;
    const auto path = write(spec);
    MWaveFile wav;
    ASSERT_TRUE(wav.open(path, nullptr, 0));
    wav.close();
    EXPECT_FALSE(wav.isOpen());
    // got starts at 1, so the check shows the read really wrote 0.
    std::uint64_t got = 1;
    read16(wav, 1, &got);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(wav.getNumFrames(), 10u) << "the parsed format stays";

    // Refills open the file again and again: a file of the size parsed is not parsed again, so
    // even a header spoilt since the first open still reads.
    spec.riffTag = "JUNK";
    // The spoiled tag leaves the file the same size, so reopen keeps the format it parsed before
    // and succeeds.
    write(spec);
    ASSERT_TRUE(wav.reopen());
    wav.seekFrame(3);
    EXPECT_EQ(read16(wav, 1, &got)[0], rampValue16(3, 0));
    EXPECT_TRUE(wav.reopen()) << "already open";

    // A stream reader is a source of its own, open at once, reading the same frames.
    const std::unique_ptr<MSoundFile> reader = wav.openStreamReader();
    ASSERT_NE(reader, nullptr);
    wav.close();
    reader->seekFrame(7);
    EXPECT_EQ(read16(*reader, 1)[0], rampValue16(7, 0));

    // A file of another size was replaced: it is parsed afresh, and this one is refused.
    spec.frames = 11;
    // One more frame changes the file size. The file is parsed again, and its JUNK tag makes
    // reopen and openStreamReader fail.
    write(spec);
    EXPECT_FALSE(wav.reopen());
    EXPECT_EQ(wav.openStreamReader(), nullptr);
    spec.riffTag = "RIFF";
    spec.channels = 2;
    write(spec);
    // With the tag restored and two channels, the new parse takes over and reports 2 channels.
    ASSERT_TRUE(wav.reopen());
    EXPECT_EQ(wav.getNumChannels(), 2);

    wav.close();
    std::filesystem::remove(path);
    // Once the file is deleted, reopen fails and reads return 0 frames.
    EXPECT_FALSE(wav.reopen());
    read16(wav, 1, &got);
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(MWaveFile().open(folder.file("missing.wav"), nullptr, 0));
}

// Both '/' and '\\' count as separators, and the name is whatever follows the last one. A path
// ending in a separator gives an empty name, as does a path with no separator at all.
TEST_F(SoundFileTest, FileNameIsTheTextAfterTheLastSeparator)
{
    struct Case
    {
        std::string path;
        std::string name;
    };
    const Case cases[] = {
        {"/samples/piano/c4.wav", "c4.wav"},
        {"C:\\Lib\\Samples\\a.wav", "a.wav"},
        {"mixed/sub\\b.wav", "b.wav"},
        {"folder/", ""},
        {"plain.wav", ""}, // no separator: the name stays as it was
    };
    for (const auto& c : cases)
    {
        // Only the path matters: a failed open still stores it.
        MWaveFile wav;
        wav.open(c.path, nullptr, 0);
        EXPECT_EQ(wav.getFileName(), c.name) << c.path;
    }
}

namespace
{
// A ramp sample of `written` frames whose header then says what the case says.
ZuqSample embeddedRamp(std::int32_t type, std::int32_t rate, std::int32_t channels, std::int64_t frames,
                       std::uint64_t written)
{
    // Type 4 writes float ramp frames and any other type writes 16-bit ones. The header's type and
    // frame count are then replaced, so the header can disagree with the bytes actually written.
    ZuqSample sample =
        type == 4 ? rampSampleFloat(channels, written, rate) : rampSample16(channels, written, rate);
    sample.sampleType = type;
    sample.frames = frames;
    return sample;
}

class EmbeddedTest : public SoundFileTest
{
protected:
    // Writes the bytes with `before` bytes of other data in front and opens the file.
    std::FILE* openBundle(const std::vector<std::uint8_t>& bytes, size_t before = 0)
    {
        // Filler bytes of 0xAB go in front, so a reader must start at the given position and not
        // at byte 0.
        std::vector<std::uint8_t> all(before, 0xAB);
        all.insert(all.end(), bytes.begin(), bytes.end());
        // Each bundle is named after the number of files opened so far, so bundles in one test
        // never share a path.
        const auto path = folder.file("bundle" + std::to_string(files.size()) + ".zuq");
        EXPECT_TRUE(writeFile(path, all));
        // The handle stays open in files until the fixture ends, because readers keep reading
        // through it after open returns.
        files.emplace_back(std::fopen(path.c_str(), "rb"));
        return files.back().get();
    }

    struct Closer
    {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::vector<std::unique_ptr<std::FILE, Closer>> files;
};
} // namespace

// A declared frame count larger than the bytes written is cut down to the frames actually present:
// 1000000 declared with 12 written gives 12, and INT64_MAX with 3 written gives 3. Sample types 2
// and 4 open, and getBytesPerSample equals that type. Types 3 and 0, zero or three channels, zero
// or negative frames, no frame data and a zero sample rate are all refused.
TEST_F(EmbeddedTest, OpensOnlyValidHeaders)
{
    struct Case
    {
        const char* what;
        ZuqSample sample;
        std::uint64_t frames; // 0: refused
    };
    const Case cases[] = {
        {"int16 mono", embeddedRamp(2, 44100, 1, 30, 30), 30},
        {"float stereo", embeddedRamp(4, 48000, 2, 30, 30), 30},
        {"count beyond the file is bounded", embeddedRamp(2, 44100, 2, 1000000, 12), 12},
        {"huge count is bounded", embeddedRamp(4, 44100, 1, INT64_MAX, 3), 3},
        {"sample type 3", embeddedRamp(3, 44100, 1, 30, 30), 0},
        {"sample type 0", embeddedRamp(0, 44100, 1, 30, 30), 0},
        {"no channels", embeddedRamp(2, 44100, 0, 30, 30), 0},
        {"three channels", embeddedRamp(2, 44100, 3, 30, 30), 0},
        {"no frames", embeddedRamp(2, 44100, 1, 0, 0), 0},
        {"negative frames", embeddedRamp(2, 44100, 1, -5, 0), 0},
        {"no frame data", embeddedRamp(2, 44100, 1, 30, 0), 0},
        {"sample rate 0", embeddedRamp(2, 0, 1, 30, 30), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MEmbeddedSoundFile sound;
        // Five filler bytes come before the sample, so it is opened at position 5.
        const bool opened = sound.open("ignored", openBundle(embeddedSampleBytes(c.sample), 5), 5);
        EXPECT_EQ(opened, c.frames > 0);
        EXPECT_EQ(sound.isOpen(), opened);
        if (opened)
        {
            EXPECT_EQ(sound.getNumFrames(), c.frames);
            EXPECT_EQ(sound.getSampleRate(), c.sample.sampleRate);
            EXPECT_EQ(sound.getNumChannels(), c.sample.channels);
            EXPECT_EQ(sound.getBytesPerSample(), c.sample.sampleType);
        }
    }
    MEmbeddedSoundFile none;
    EXPECT_FALSE(none.open("", nullptr, 0));
    const auto shortHeader = embeddedSampleBytes(rampSample16(1, 1));
    MEmbeddedSoundFile cut;
    // Twenty bytes are fewer than a whole header, so the open fails.
    EXPECT_FALSE(cut.open("", openBundle({shortHeader.begin(), shortHeader.begin() + 20}), 0));
}

TEST_F(EmbeddedTest, DeliversFramesOnlyInTheStoredType)
{
    std::FILE* file = openBundle(embeddedSampleBytes(rampSampleFloat(2, 40)), 3);
    MEmbeddedSoundFile sound;
    ASSERT_TRUE(sound.open("", file, 3));
    std::uint64_t got = 1;
    const auto shorts = read16(sound, 10, &got);
    // A float sample gives nothing to a 16-bit read, and the buffer keeps its 7s.
    EXPECT_EQ(got, 0u) << "a float sample gives a 16-bit reader nothing";
    EXPECT_EQ(shorts[0], 7);

    sound.seekFrame(38);
    // From frame 38 of 40, a request for 5 frames gets 2. floats[3] is channel 1 of frame 39, and
    // floats[4] is past the end, so it is still 7.
    const auto floats = readFloat(sound, 5, &got);
    EXPECT_EQ(got, 2u) << "reads end with the sample";
    EXPECT_FLOAT_EQ(floats[0], rampFloat(38, 0));
    EXPECT_FLOAT_EQ(floats[3], rampFloat(39, 1));
    EXPECT_FLOAT_EQ(floats[4], 7.0f);
}

TEST_F(EmbeddedTest, SamplesSharingOneFileReadTheirOwnFrames)
{
    auto bytes = embeddedSampleBytes(rampSample16(1, 100));
    const auto second = embeddedSampleBytes(rampSample16(2, 50, 22050));
    const auto secondPosition = bytes.size();
    bytes.insert(bytes.end(), second.begin(), second.end());
    // Both samples sit in one file with no filler in front, the second one starting right where
    // the first one's bytes end.
    std::FILE* file = openBundle(bytes);

    MEmbeddedSoundFile a;
    MEmbeddedSoundFile b;
    // The two readers share one FILE handle but keep separate positions. Reads made in turn by
    // each one still return that reader's own frames.
    ASSERT_TRUE(a.open("", file, 0));
    ASSERT_TRUE(b.open("", file, secondPosition));
    a.seekFrame(90);
    b.seekFrame(10);
    EXPECT_EQ(read16(a, 1)[0], rampValue16(90, 0));
    EXPECT_EQ(read16(b, 1)[1], rampValue16(10, 1));
    std::uint64_t got = 0;
    // From frame 91, a has only 9 frames left, frames 91 to 99. Its read stops there even though
    // b's bytes follow in the file.
    const auto rest = read16(a, 20, &got);
    EXPECT_EQ(got, 9u) << "the next sample's bytes are not part of this one";
    EXPECT_EQ(rest[0], rampValue16(91, 0));
    EXPECT_EQ(read16(b, 1)[0], rampValue16(11, 0));
}

// The results show the sample's start position, plus 24 bytes, plus frame x channels x bytes per
// sample. For stereo float that is 600000000 x 8 = 4800000000, which is past 32 bits. For mono
// 16-bit, 100 + 24 + 3 x 2 = 130.
TEST(EmbeddedSeek, AddressesFramesWith64BitArithmetic)
{
    MEmbeddedSampleHeader stereoFloat{MEmbeddedSampleHeader::kFloatSamples, 44100, 2, 0, 700000000};
    EXPECT_EQ(MEmbeddedSoundFile::frameBytePosition(0, stereoFloat, 600000000), 4800000024u);
    EXPECT_EQ(MEmbeddedSoundFile::frameBytePosition(1000, stereoFloat, 600000000), 4800001024u);
    MEmbeddedSampleHeader mono16{MEmbeddedSampleHeader::kInt16Samples, 44100, 1, 0, 10};
    EXPECT_EQ(MEmbeddedSoundFile::frameBytePosition(100, mono16, 3), 130u);
}

TEST_F(EmbeddedTest, WriteToBundleStoresEveryFrameBehindAHeader)
{
    WavSpec spec;
    spec.bitsPerSample = 24;
    spec.channels = 2;
    // 70000 frames are more than one conversion buffer holds for either type, so the copy takes
    // several passes.
    spec.frames = 70000; // more than one conversion buffer of int16 and of float frames
    spec.sampleRate = 32000;
    const auto path = write(spec);

    for (const std::int32_t type :
         {MEmbeddedSampleHeader::kInt16Samples, MEmbeddedSampleHeader::kFloatSamples})
    {
        SCOPED_TRACE(type);
        MWaveFile wav;
        ASSERT_TRUE(wav.open(path, nullptr, 0));
        // writeToBundle works from a closed source: it opens the file and closes it again
        // afterward.
        wav.close(); // writing opens it again and closes it afterwards
        const auto bundlePath = folder.file("out.zuq");
        std::FILE* out = std::fopen(bundlePath.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // Four bytes go in front, so the sample header must be written at the file's current
        // position and not at its start.
        std::fputs("head", out);
        EXPECT_TRUE(wav.writeToBundle(out, type));
        std::fclose(out);
        EXPECT_FALSE(wav.isOpen());
        // The size is 4 bytes of "head", a 24-byte header, and 70000 frames x 2 channels x the
        // type's bytes per sample.
        EXPECT_EQ(std::filesystem::file_size(bundlePath), 4 + 24 + 70000u * 2u * static_cast<unsigned>(type));

        std::FILE* in = std::fopen(bundlePath.c_str(), "rb");
        MEmbeddedSoundFile embedded;
        ASSERT_TRUE(embedded.open("", in, 4));
        EXPECT_EQ(embedded.getSampleRate(), 32000);
        EXPECT_EQ(embedded.getNumChannels(), 2);
        EXPECT_EQ(embedded.getNumFrames(), 70000u);
        // The source is opened again so that its frames can be read and compared with the bundle's
        // copy.
        ASSERT_TRUE(wav.open(path, nullptr, 0));
        if (type == MEmbeddedSampleHeader::kInt16Samples)
            EXPECT_EQ(read16(embedded, 70000), read16(wav, 70000));
        else
            EXPECT_EQ(readFloat(embedded, 70000), readFloat(wav, 70000));
        std::fclose(in);
    }
}

TEST_F(EmbeddedTest, WriteToBundleRefusesWhatItCannotWrite)
{
    WavSpec spec;
    spec.frames = 10;
    const auto path = write(spec);
    const auto bundlePath = folder.file("out.zuq");
    std::FILE* out = std::fopen(bundlePath.c_str(), "wb");
    ASSERT_NE(out, nullptr);

    MWaveFile unknownType;
    ASSERT_TRUE(unknownType.open(path, nullptr, 0));
    // Type 3 is refused, and a source that was open before the call stays open.
    EXPECT_FALSE(unknownType.writeToBundle(out, 3));
    EXPECT_TRUE(unknownType.isOpen()) << "a source open before stays open";

    MWaveFile gone;
    ASSERT_TRUE(gone.open(path, nullptr, 0));
    gone.close();
    std::filesystem::remove(path);
    // The position before the call lets the test show that a failed write leaves the output file
    // as it was.
    const long before = std::ftell(out);
    EXPECT_FALSE(gone.writeToBundle(out, 2));
    EXPECT_EQ(std::ftell(out), before) << "nothing is written for a source that cannot be read";
    EXPECT_FALSE(gone.writeToBundle(nullptr, 2));
    std::fclose(out);
}
