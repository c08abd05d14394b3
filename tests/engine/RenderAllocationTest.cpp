// The render path allocates nothing: notes, controllers, group switching, every effect, streaming
// and memory voices, settings handed over by another thread, and a flood of events in one block.
// Every allocation of this program goes through the operators below, which count those of the
// thread that asks them to.
#include "engine/MEngineThread.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "engine/MZone.h"
#include "support/HeldElsewhere.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace
{
thread_local bool tCounting = false;
thread_local std::size_t tAllocations = 0;

void* allocate(std::size_t size)
{
    if (tCounting)
        ++tAllocations;
    return std::malloc(size != 0 ? size : 1);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (tCounting)
        ++tAllocations;
    const auto align = static_cast<std::size_t>(alignment);
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}
} // namespace

void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace
{
constexpr int kBlockFrames = 256;
constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;
constexpr int kController = 0xB0;

// Counts the allocations the current thread makes while it lives.
class CountAllocations
{
public:
    CountAllocations()
    {
        tAllocations = 0;
        tCounting = true;
    }
    ~CountAllocations() { tCounting = false; }
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    std::size_t count() const noexcept { return tAllocations; }
};

// An engine of two groups (the second switched on by a key) over one zone each, with every
// effect on, the filter and the LFO at work.
class Scene
{
public:
    Scene(const std::string& wav, bool streaming)
    {
        engine.setSuspended(true);
        MInstrumentSettings& s = engine.settings;
        s.activeStreaming = streaming ? 1 : 0;
        s.activeStreamBufferFrames = 1024;
        s.activePolyphony = 8;
        engine.createVoices();
        addZone(*engine.getGroup(0), wav);
        MGroup* keySwitched = engine.addGroup("Switched");
        keySwitched->settings.trigger = toInt(MGroupTrigger::note);
        keySwitched->settings.triggerNote = 24;
        addZone(*keySwitched, wav);
        s.filterType = toInt(MFilterType::lowPass);
        s.filterCutoff = 0.5f;
        s.lfoTarget = toInt(MLFOTarget::pan);
        s.lfoDepth = 0.5f;
        s.distortionOn = 1;
        s.distortionDrive = 0.5f;
        s.delayOn = 1;
        s.delayTime = 0.1f;
        s.delayFeedback = 0.5f;
        s.delayMix = 0.3f;
        s.chorusOn = 1;
        s.chorusMix = 0.5f;
        s.reverbOn = 1;
        s.reverbMix = 0.3f;
        engine.setSampleRate(48000.0f);
        engine.updateParameters();
        engine.setSuspended(false);
    }

    void render()
    {
        float* channels[] = {left.data(), right.data(), left2.data(), right2.data()};
        engine.renderBlock(channels, 4, kBlockFrames);
    }

    MInstrument engine;

private:
    void addZone(MGroup& group, const std::string& wav)
    {
        auto* zone = new MZone(&engine, wav, nullptr, 0);
        zone->settings.keyHigh = 127;
        zone->settings.velocityHigh = 127;
        zone->settings.rootKey = 60;
        zone->clampPoints();
        group.addZone(zone);
    }

    std::vector<float> left = std::vector<float>(kBlockFrames);
    std::vector<float> right = std::vector<float>(kBlockFrames);
    std::vector<float> left2 = std::vector<float>(kBlockFrames);
    std::vector<float> right2 = std::vector<float>(kBlockFrames);
};

// Queues what a host's block brings, on the audio thread as the processor does: notes past the
// polyphony (voices are stolen), controllers that change settings, release voices and reset, the
// key switch, pitch bend and a program change.
void queueBusyBlock(MInstrument& engine, int n)
{
    for (int k = 0; k < 12; ++k)
        engine.queueMidiEvent(kNoteOn, 0, 40 + (n * 7 + k * 5) % 48, 90, k * 20);
    engine.queueMidiEvent(kNoteOff, 0, 40 + (n * 7) % 48, 0, 100);
    engine.queueMidiEvent(kNoteOn, 0, 24, 100, 110); // the key switch
    const int controllers[] = {1, 6, 7, 10, 11, 64, 72, 73, 74, 75, 76, 91};
    for (const int number : controllers)
        engine.queueMidiEvent(kController, 0, number, (n * 13 + number) % 128, 120);
    engine.queueMidiEvent(kController, 0, 64, 0, 130);
    engine.queueMidiEvent(0xE0, 0, 0, (n * 5) % 128, 140);
    engine.queueMidiEvent(0xC0, 0, n % 4, 0, 150);
    if (n % 10 == 9)
        engine.queueMidiEvent(kController, 0, n % 20 == 9 ? 120 : 121, 0, 200);
}
} // namespace

TEST(RenderAllocation, TheRenderPathAllocatesNothing)
{
    const testsupport::TempFolder folder;
    const std::string wav = folder.file("tone.wav");
    ASSERT_TRUE(testsupport::writeWav(wav, testsupport::rampWav(48000, 2)));
    for (const bool streaming : {true, false})
    {
        SCOPED_TRACE(streaming ? "streaming voices" : "memory voices");
        Scene scene(wav, streaming);
        MInstrument& engine = scene.engine;
        // A first block may find things to set up that later ones do not; none of those count.
        queueBusyBlock(engine, 0);
        scene.render();

        std::size_t allocations = 0;
        for (int n = 1; n < 60; ++n)
        {
            // Settings that waited for a job holding the engine, which the block applies.
            {
                const testsupport::HeldElsewhere job(engine.getStructureGuard());
                engine.changeSetting(MSettingChange::of(&MInstrumentSettings::reverbSize, n / 60.0f));
                engine.changeSetting(MSettingChange::of(0, &MGroupSettings::volume, -n / 10.0f));
            }
            const CountAllocations counted;
            queueBusyBlock(engine, n);
            scene.render();
            allocations += counted.count();
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(engine.settings.reverbSize, 59 / 60.0f);

        // A flood of events between two blocks.
        const CountAllocations counted;
        for (int e = 0; e < 10000; ++e)
            engine.queueMidiEvent(e % 2 == 0 ? kNoteOn : kNoteOff, e % 16, 30 + e % 60, 100,
                                  e % kBlockFrames);
        scene.render();
        scene.render();
        EXPECT_EQ(counted.count(), 0u);
        EXPECT_GT(engine.getDroppedEventCount(), 0u);
        waitForEngineThreadIdle();
    }
}
