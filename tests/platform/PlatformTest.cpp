/*
 * Exercises the platform layer's primitives one at a time: a counting semaphore with a ceiling, a
 * reentrant mutex with scoped lock and try-lock holders, a reseedable random generator, UTF-8 file
 * opening limited to 255 UTF-16 units and to regular files, reads at an offset, the open-file
 * limit, module path lookup, and zero-filled memory that moves as one block. File tests build
 * their inputs in a TempFolder of their own, so the tests share no files. Thread tests join their
 * EngineThread before checking results.
 */
#include "platform/EngineMutex.h"
#include "platform/EngineRandom.h"
#include "platform/EngineSemaphore.h"
#include "platform/EngineThread.h"
#include "platform/Files.h"
#include "platform/ZeroedMemory.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

TEST(PlatformSemaphore, RefusesAReleaseBeyondItsMaximum)
{
    // The test expects a start count of 0 and a ceiling of 3: three releases succeed, the fourth
    // is refused, and the count stays at 3.
    platform::EngineSemaphore semaphore(0, 3);
    EXPECT_TRUE(semaphore.release());
    EXPECT_TRUE(semaphore.release());
    EXPECT_TRUE(semaphore.release());
    EXPECT_FALSE(semaphore.release());
    EXPECT_EQ(semaphore.getCount(), 3);

    // wait lowers the count to 2, so one release fits again, and exactly three tryWait calls then
    // succeed before the fourth finds it empty.
    semaphore.wait();
    EXPECT_TRUE(semaphore.release());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(semaphore.tryWait());
    EXPECT_FALSE(semaphore.tryWait());
}

TEST(PlatformSemaphore, WakesAWaitingThread)
{
    // The ceiling of 999 is high enough never to limit this test.
    platform::EngineSemaphore semaphore(0, 999);
    std::atomic<int> woken{0};
    platform::EngineThread thread;
    ASSERT_TRUE(thread.start([&] {
        semaphore.wait();
        woken = 1;
    }));
    // The release may land before or after the thread reaches wait; either way the count holds it,
    // so join returns.
    EXPECT_TRUE(semaphore.release());
    thread.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(PlatformMutex, IsReentrant)
{
    platform::EngineMutex mutex;
    mutex.lock();
    // The same thread gets the lock a second time, so two unlocks are needed to balance the two
    // acquisitions.
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
    mutex.unlock();

    // The lock stays held by this thread to the end of the test, so the other thread's try-lock
    // must fail even though the mutex is reentrant.
    platform::EngineMutexLock held(mutex);
    // It starts as true so the check only passes if the thread actually ran and stored a false
    // ownership.
    std::atomic<bool> otherGotIt{true};
    platform::EngineThread thread;
    ASSERT_TRUE(thread.start([&] {
        platform::EngineMutexTryLock attempt(mutex);
        otherGotIt = attempt.owns();
    }));
    thread.join();
    EXPECT_FALSE(otherGotIt.load());
}

TEST(PlatformRandom, SameSeedGivesSameSequence)
{
    platform::seedEngineRandom(42);
    std::vector<int> first;
    for (int i = 0; i < 16; ++i)
        first.push_back(platform::engineRandom());
    // Reseeding with the same value must replay the same 16 values, each within 0 to
    // kEngineRandomMax.
    platform::seedEngineRandom(42);
    for (int i = 0; i < 16; ++i)
    {
        const int v = platform::engineRandom();
        EXPECT_EQ(v, first[static_cast<size_t>(i)]);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, platform::kEngineRandomMax);
    }
}

TEST(PlatformFiles, OpenKeepsTheUtf16LengthLimit)
{
    testsupport::TempFolder folder;
    // Creates an empty file with a plain fopen and returns its path for openFileUtf8 to open.
    auto makeFile = [&](const std::string& name) {
        const std::string path = folder.file(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr)
            std::fclose(f);
        return path;
    };

    const std::string shortPath = makeFile("a.wav");
    std::FILE* opened = platform::openFileUtf8(shortPath.c_str());
    ASSERT_NE(opened, nullptr);
    std::fclose(opened);

    // A path of exactly 255 UTF-16 units opens; 256 do not fit with the NUL.
    const std::string prefix = folder.path() + "/";
    // The padding makes the whole ASCII path exactly 255 characters, which is 255 UTF-16 units.
    const std::string fits = prefix + std::string(255 - prefix.size(), 'x');
    const std::string tooLong = prefix + std::string(256 - prefix.size(), 'y');
    ASSERT_EQ(platform::utf16Length(fits.c_str()), 255);
    std::FILE* f = std::fopen(fits.c_str(), "wb");
    if (f != nullptr) // long names may exceed the file system's own limit
    {
        std::fclose(f);
        std::FILE* g = platform::openFileUtf8(fits.c_str());
        EXPECT_NE(g, nullptr);
        if (g != nullptr)
            std::fclose(g);
    }
    // Per the comment above, 256 units cannot fit together with the NUL.
    EXPECT_EQ(platform::openFileUtf8(tooLong.c_str()), nullptr);

    EXPECT_EQ(platform::utf16Length("\xC3\xA9"), 1);          // é
    EXPECT_EQ(platform::utf16Length("\xF0\x9F\x8E\xB9"), 2);  // a piano: a surrogate pair
    EXPECT_EQ(platform::utf16Length("\xC3"), -1);             // cut short
    EXPECT_EQ(platform::openFileUtf8("\xFF.wav"), nullptr);   // not UTF-8
    EXPECT_EQ(platform::openFileUtf8(nullptr), nullptr);
}

TEST(PlatformFiles, OpensOnlyRegularFiles)
{
    testsupport::TempFolder folder;
    const std::string fifo = folder.file("pipe.wav");
    // A FIFO readable and writable only by the owner.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO with no writer would block a plain open for good.
    EXPECT_EQ(platform::openFileUtf8(fifo.c_str()), nullptr);
    // A directory and a character device are also refused, not just the FIFO.
    EXPECT_EQ(platform::openFileUtf8(folder.path().c_str()), nullptr);
    EXPECT_EQ(platform::openFileUtf8("/dev/null"), nullptr);
}

TEST(PlatformFiles, ReadsAtAnOffsetWithoutMovingTheStream)
{
    testsupport::TempFolder folder;
    const std::string path = folder.file("bytes.bin");
    std::vector<unsigned char> bytes(10000);
    // Byte i is i·7 mod 256, so a read from the wrong offset shows up; byte 3001 is 21007 mod 256
    // = 15.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    std::FILE* written = std::fopen(path.c_str(), "wb");
    ASSERT_NE(written, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), written);
    std::fclose(written);

    std::FILE* file = platform::openFileUtf8(path.c_str());
    ASSERT_NE(file, nullptr);
    // The stream is moved to 5 first, so the later tellFile check shows that readFileAt left the
    // position alone.
    ASSERT_TRUE(platform::seekFile(file, 5));
    // The buffer is larger than any read and prefilled, so bytes a read did not write can be told
    // apart.
    std::vector<unsigned char> read(6000, 0xEE);
    EXPECT_EQ(platform::readFileAt(file, 3001, read.data(), 5000), 5000u);
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 5000, bytes.begin() + 3001));
    EXPECT_EQ(platform::tellFile(file), 5);
    // The end of the file ends a read; nothing lies beyond it, or at an offset no file has.
    EXPECT_EQ(platform::readFileAt(file, 9000, read.data(), 5000), 1000u);
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 1000, bytes.begin() + 9000));
    // read[1000] still holds bytes[3001 + 1000] from the first read, which shows that the short
    // read wrote nothing past its count.
    EXPECT_EQ(read[1000], bytes[4001]);
    EXPECT_EQ(platform::readFileAt(file, 20000, read.data(), 10), 0u);
    // An offset of UINT64_MAX must give 0 bytes rather than wrap around.
    EXPECT_EQ(platform::readFileAt(file, UINT64_MAX, read.data(), 10), 0u);
    std::fclose(file);
    EXPECT_EQ(platform::readFileAt(nullptr, 0, read.data(), 10), 0u);
}

TEST(PlatformFiles, RaisesTheOpenFileLimitButNeverLowersIt)
{
    const long before = platform::openFileLimit();
    // Asking for less than the current limit reports success and leaves the limit as it was.
    EXPECT_TRUE(platform::raiseOpenFileLimit(16));
    EXPECT_EQ(platform::openFileLimit(), before);

    const bool raised = platform::raiseOpenFileLimit(2048);
    const long after = platform::openFileLimit();
    EXPECT_GE(after, before);
    // The result is true exactly when the limit reaches 2048; either outcome passes, since the
    // system may cap the raise.
    EXPECT_EQ(raised, after >= 2048);
}

namespace
{
// A function of the test program itself, whose module is asked for.
int functionOfThisExecutable()
{
    return 1;
}
} // namespace

TEST(PlatformFiles, ModulePathOfThisExecutable)
{
    // A function's address inside the test executable, passed as a plain pointer to look up the
    // module that holds it.
    const std::string path = platform::moduleFilePath(reinterpret_cast<const void*>(&functionOfThisExecutable));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // The result is expected to be an absolute path that names the test binary.
    EXPECT_NE(path.find("zuq_engine_tests"), std::string::npos);
}

TEST(PlatformZeroedMemory, ReadsZerosUntilWrittenAndMovesWhole)
{
    // 1 MiB.
    constexpr std::size_t kBytes = 1 << 20;
    platform::ZeroedMemory memory(kBytes);
    ASSERT_FALSE(memory.empty());
    ASSERT_EQ(memory.size(), kBytes);
    auto* bytes = static_cast<unsigned char*>(memory.data());
    EXPECT_TRUE(std::all_of(bytes, bytes + kBytes, [](unsigned char b) { return b == 0; }));
    // The last byte is marked so the move check can show that the contents went with the block.
    bytes[kBytes - 1] = 7;

    platform::ZeroedMemory moved(std::move(memory));
    EXPECT_TRUE(memory.empty());
    // The moved-to object has the same pointer, so the block changed owner without copying, and
    // the source is left empty.
    EXPECT_EQ(moved.data(), bytes);
    EXPECT_EQ(static_cast<unsigned char*>(moved.data())[kBytes - 1], 7);

    // A size of zero gives an empty object.
    EXPECT_TRUE(platform::ZeroedMemory(0).empty());
}
