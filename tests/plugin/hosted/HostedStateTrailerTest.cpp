// VST3 sessions whose client trailer is damaged, restored as a host restores them: the host lives,
// the restore returns at once, and a good session restored afterwards plays. The bypass flag the
// trailer carries survives a save and a restore. (A VST2 chunk has no trailer.)

#include "HostedSupport.h"

#include "engine/MInstrumentSettings.h"
#include "support/Vst3TrailerWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace
{

using hostedtest::InstrumentHost;
using testhost::PluginFormat;
namespace writer = testsupport::vst3trailer;

// Far beyond any restore that only reads the trailer, far below the minute a huge tree held the
// host's thread for: a hang, not a speed, is what this catches.
constexpr double kPromptSeconds = 10.0;

class HostedStateTrailer : public InstrumentHost
{
protected:
    void SetUp() override
    {
        const juce::String path = addInstrument("Keys.zuq", levelled("Keys", 0.2f));
        storeSearchPath();
        open(session);
        ASSERT_TRUE(waitForLoaded(session, path));
        own = session.savePluginState();
        base = noteLevel(session);
        ASSERT_GT(base, 0.0f);
    }

    // Hands the block to the component as its state; the seconds the host's thread spent.
    double restore(const juce::MemoryBlock& block)
    {
        const double started = juce::Time::getMillisecondCounterHiRes();
        session.restorePluginState(block);
        return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    }

    // The state with the instrument 6 dB quieter, and its trailer as the client writes it.
    juce::MemoryBlock quieterSession() const
    {
        auto quieter = own;
        const float volume = -6.0f;
        const auto at = std::strlen(static_cast<const char*>(own.getData())) + 1 +
                        offsetof(MInstrumentSettings, masterVolume);
        quieter.copyFrom(&volume, static_cast<int>(at), sizeof(volume));
        return writer::withTrailer(quieter, writer::bypassTree(false));
    }

    // After whatever came before, a good session restores and plays at its own level.
    void expectAGoodSessionPlays()
    {
        EXPECT_LT(restore(quieterSession()), kPromptSeconds);
        waitForLevel(session, base * kMinus6Db);
    }

    void expectSurvives(const juce::MemoryBlock& damaged)
    {
        EXPECT_LT(restore(damaged), kPromptSeconds);
        expectAGoodSessionPlays();
    }

    juce::MemoryBlock own; // the processor's state, without the trailer
    float base = 0.0f;
};

TEST_P(HostedStateTrailer, AStatedSizeNearTheLargestInt64)
{
    expectSurvives(writer::withTrailer(own, writer::bypassTree(false), 0x7FFFFFFFFFFFFF00ull));
}

TEST_P(HostedStateTrailer, AStatedSizeBeyondTheWholeState)
{
    const auto tree = writer::bypassTree(false);
    const auto whole = writer::withTrailer(own, tree).getSize();
    expectSurvives(writer::withTrailer(own, tree, whole + 64));
}

TEST_P(HostedStateTrailer, AStatedSizeThatWrapsPastTheBlock)
{
    constexpr auto kWrapping = std::numeric_limits<std::uint64_t>::max() - (std::uint64_t(1) << 20) + 1;
    expectSurvives(writer::withTrailer(own, writer::bypassTree(false), kWrapping));
}

TEST_P(HostedStateTrailer, PrivateDataNestedThreeHundredThousandLevels)
{
    expectSurvives(writer::withTrailer(own, writer::nestedTree(300000)));
}

TEST_P(HostedStateTrailer, APropertyCountOfTwoToTheThirtyFirstMinusOne)
{
    expectSurvives(writer::withTrailer(own, writer::treeClaimingProperties(std::numeric_limits<int>::max())));
}

// As a damaged disk or copy leaves a session: a few bytes of the trailer overwritten.
TEST_P(HostedStateTrailer, FortyRandomOverwritesOfTheTrailer)
{
    constexpr int kDamages = 40;
    constexpr int kMostBytes = 4;
    const auto good = writer::withTrailer(own, writer::bypassTree(false));
    std::mt19937 random(2026);
    std::uniform_int_distribution<std::size_t> where(own.getSize(), good.getSize() - 1);
    std::uniform_int_distribution<int> howMany(1, kMostBytes);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < kDamages; ++i)
    {
        auto damaged = good;
        for (int n = howMany(random); n > 0; --n)
            static_cast<std::uint8_t*>(damaged.getData())[where(random)] =
                static_cast<std::uint8_t>(byte(random));
        EXPECT_LT(restore(damaged), kPromptSeconds) << "damage " << i;
    }
    expectAGoodSessionPlays();
}

TEST_P(HostedStateTrailer, TheBypassFlagSurvivesASaveAndARestore)
{
    auto* bypass = session.plugin().getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    for (const bool on : {true, false})
    {
        SCOPED_TRACE(on ? "bypassed" : "playing");
        bypass->setValueNotifyingHost(on ? 1.0f : 0.0f);
        session.render({}, 0.05); // the host hands the change over with a block
        const auto saved = session.saveState();

        testhost::Session other;
        open(other);
        other.restoreState(saved);
        ASSERT_NE(other.plugin().getBypassParameter(), nullptr);
        EXPECT_EQ(other.plugin().getBypassParameter()->getValue() >= 0.5f, on);
    }
    // A trailer written as earlier builds wrote it restores its flag too.
    restore(writer::withTrailer(own, writer::bypassTree(true)));
    EXPECT_GE(bypass->getValue(), 0.5f);
    expectAGoodSessionPlays();
    EXPECT_LT(bypass->getValue(), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedStateTrailer, ::testing::Values(PluginFormat::vst3),
                         hostedtest::formatName);

} // namespace
