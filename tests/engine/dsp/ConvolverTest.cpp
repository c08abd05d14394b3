/*
 * Checks Convolver and ImprovConv against a double-precision direct convolution of the same seeded
 * noise. Each test initialises a convolver and feeds the input through runInPieces in varied run
 * lengths, in place or not. Every output sample is then compared with directConvolution within a
 * tolerance. Other tests check block rounding and segment counts, one-sample impulses, exact
 * silence from failed, silent or reset convolvers, and that clearMemory restores fresh behaviour.
 */
#include "engine/dsp/Convolver.h"
#include "engine/dsp/ImprovConv.h"

#include "support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The first input.size() samples of input convolved with impulse, in double precision.
std::vector<double> directConvolution(const std::vector<float>& input, const std::vector<float>& impulse)
{
    std::vector<double> out(input.size(), 0.0);
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        // Capping taps at n + 1 keeps input[n - k] at index 0 or above, so samples before the
        // start count as silence. For n = 2 and a 4274-tap impulse, only k = 0..2 are summed.
        const std::size_t taps = std::min(impulse.size(), n + 1);
        double acc = 0.0;
        for (std::size_t k = 0; k < taps; ++k)
            acc += static_cast<double>(impulse[k]) * input[n - k];
        out[n] = acc;
    }
    return out;
}

// Feeds input in runs that cycle through the given lengths, in place or into a second array.
template <typename AnyConvolver>
std::vector<float> runInPieces(AnyConvolver& convolver, const std::vector<float>& input,
                               const std::vector<std::size_t>& runs, bool inPlace)
{
    std::vector<float> work = input;
    std::vector<float> out(input.size(), 0.0f);
    std::size_t done = 0;
    // r cycles through runs, and the last run is clipped so that done lands exactly on
    // input.size(). runs must be non-empty and hold a nonzero length, otherwise the modulo or the
    // loop cannot finish.
    for (std::size_t r = 0; done < input.size(); ++r)
    {
        const std::size_t count = std::min(runs[r % runs.size()], input.size() - done);
        // In place, input and output share the same slots, so a test only passes if the convolver
        // reads each input sample before overwriting it.
        if (inPlace)
            convolver.process(work.data() + done, work.data() + done, count);
        else
            convolver.process(work.data() + done, out.data() + done, count);
        done += count;
    }
    // Returns whichever array received the convolver's output.
    return inPlace ? work : out;
}

void expectMatches(const std::vector<float>& got, const std::vector<double>& want, double tolerance)
{
    // An ASSERT here returns from this helper only, but the size check keeps the loop from reading
    // past want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tolerance) << "sample " << i;
}

// Runs of 1 sample, lengths around powers of two and runs longer than most block sizes make calls
// start and end at many offsets within blocks. One full cycle covers 1671 samples.
const std::vector<std::size_t> kMixedRuns = {1, 7, 128, 1, 1, 300, 64, 33, 1000, 5, 129, 2};
} // namespace

TEST(Convolver, MatchesDirectConvolutionForAnyRunLengths)
{
    struct Case
    {
        std::size_t blockSize;
        std::size_t impulseLength;
        std::vector<std::size_t> runs;
        bool inPlace;
    };
    const Case cases[] = {
        {128, 4274, {1}, false}, // the cabinet's head, one sample per call
        {128, 4274, kMixedRuns, true}, {100, 300, kMixedRuns, false}, // B = 128, K = 3
        {16, 1000, kMixedRuns, true},  {64, 40, {3, 200}, false},     // one partial partition
        {1, 50, kMixedRuns, false},    {1024, 3000, {1, 2048, 17}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "block " << c.blockSize << ", impulse " << c.impulseLength
                                          << (c.inPlace ? ", in place" : ""));
        const auto impulse =
            testsupport::seededNoise(c.impulseLength, static_cast<unsigned>(c.impulseLength), 0.5f);
        const auto input = testsupport::seededNoise(6000, 99);
        fftconvolver::Convolver convolver;
        ASSERT_TRUE(convolver.init(c.blockSize, impulse.data(), impulse.size()));
        // The tolerance is absolute, on float output compared against double sums.
        expectMatches(runInPieces(convolver, input, c.runs, c.inPlace), directConvolution(input, impulse),
                      2e-4);
    }
}

TEST(Convolver, PartitionsTheTrimmedImpulse)
{
    auto impulse = testsupport::seededNoise(300, 3);
    impulse.insert(impulse.end(), 50, 5e-7f); // trimmed away
    fftconvolver::Convolver convolver;
    ASSERT_TRUE(convolver.init(100, impulse.data(), impulse.size()));
    // A requested block of 100 rounds up to 128. The 300 kept samples then need ceil(300 / 128) =
    // 3 segments.
    EXPECT_EQ(convolver.blockSize(), 128u);
    EXPECT_EQ(convolver.segmentCount(), 3u);
}

TEST(Convolver, OneSampleImpulseScalesWithoutDelay)
{
    const float gain = 0.75f;
    const auto input = testsupport::seededNoise(500, 5);
    fftconvolver::Convolver convolver;
    // With a single tap of 0.75, every output must equal 0.75 times its input with no latency,
    // across every run boundary.
    ASSERT_TRUE(convolver.init(64, &gain, 1));
    const auto out = runInPieces(convolver, input, kMixedRuns, false);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(out[i], gain * input[i], 1e-6) << i;
}

TEST(Convolver, SilentEmptyOrResetConvolverOutputsZeros)
{
    const std::vector<float> quiet(100, -9e-7f);
    const auto input = testsupport::seededNoise(300, 8);
    const std::vector<float> silence(input.size(), 0.0f);

    fftconvolver::Convolver convolver;
    // A block size of 0 makes init fail. The run that follows shows that a failed convolver writes
    // exact zeros and does not pass input through.
    EXPECT_FALSE(convolver.init(0, quiet.data(), quiet.size()));
    EXPECT_EQ(runInPieces(convolver, input, kMixedRuns, false), silence);

    // Samples of magnitude 9e-7 are all trimmed, so init succeeds but keeps zero segments.
    EXPECT_TRUE(convolver.init(32, quiet.data(), quiet.size()));
    EXPECT_EQ(convolver.segmentCount(), 0u);
    EXPECT_EQ(runInPieces(convolver, input, kMixedRuns, true), silence);

    const auto impulse = testsupport::seededNoise(70, 4);
    ASSERT_TRUE(convolver.init(32, impulse.data(), impulse.size()));
    // reset after a real impulse leaves the next output exactly silent, so it drops the loaded
    // impulse as well as the history.
    convolver.reset();
    EXPECT_EQ(runInPieces(convolver, input, kMixedRuns, false), silence);
}

TEST(ImprovConv, MatchesDirectConvolutionThroughHeadAndTails)
{
    struct Case
    {
        std::size_t headBlock;
        std::size_t tailBlock;
        std::size_t impulseLength;
        std::vector<std::size_t> runs;
        bool inPlace;
    };
    const Case cases[] = {
        {128, 4096, 10000, {1, 5000, 3, 128, 4093}, true}, // head, first tail and tail
        {128, 4096, 10000, kMixedRuns, false},
        {128, 4096, 4274, {1}, true}, // the cabinet: head and first tail
        {16, 256, 1000, kMixedRuns, false},
        {16, 256, 1000, {1}, true},
        {8192, 4096, 9000, kMixedRuns, false}, // swapped to 4096 and 8192
        {0, 64, 300, kMixedRuns, true},        // a head block of 0 counts as 1
        {32, 32, 200, kMixedRuns, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "head " << c.headBlock << ", tail " << c.tailBlock << ", impulse " << c.impulseLength
                     << (c.inPlace ? ", in place" : ""));
        const auto impulse =
            testsupport::seededNoise(c.impulseLength, static_cast<unsigned>(c.impulseLength) + 1, 0.2f);
        // The input spans at least three tail blocks plus 700 samples, with a floor of 3000. A
        // tail of 4096 gives 12988 samples, while a tail of 256 gives 3000.
        const auto input = testsupport::seededNoise(std::max<std::size_t>(3 * c.tailBlock + 700, 3000), 42);
        fftconvolver::ImprovConv convolver;
        ASSERT_TRUE(convolver.init(c.headBlock, c.tailBlock, impulse.data(), impulse.size()));
        expectMatches(runInPieces(convolver, input, c.runs, c.inPlace), directConvolution(input, impulse),
                      2e-4);
    }
}

TEST(ImprovConv, SilentImpulseOrResetOutputsZeros)
{
    const std::vector<float> quiet(5000, 1e-7f);
    const auto input = testsupport::seededNoise(1000, 8);
    const std::vector<float> silence(input.size(), 0.0f);
    fftconvolver::ImprovConv convolver;
    // A 5000-sample impulse of 1e-7 still initialises, yet it must produce exact zeros.
    EXPECT_TRUE(convolver.init(128, 4096, quiet.data(), quiet.size()));
    EXPECT_EQ(runInPieces(convolver, input, kMixedRuns, false), silence);

    const auto impulse = testsupport::seededNoise(5000, 4);
    ASSERT_TRUE(convolver.init(16, 256, impulse.data(), impulse.size()));
    convolver.reset();
    EXPECT_EQ(runInPieces(convolver, input, kMixedRuns, true), silence);
}

// A convolver that forgot what it was given plays the next input exactly as a fresh one with the
// same impulse does, wherever inside its blocks the clearing fell.
TEST(ImprovConv, AfterClearingItsMemoryPlaysAsAFreshOne)
{
    const auto impulse = testsupport::seededNoise(1000, 6, 0.2f);
    const auto before = testsupport::seededNoise(700, 9);
    const auto after = testsupport::seededNoise(1500, 10);
    fftconvolver::ImprovConv fresh;
    ASSERT_TRUE(fresh.init(16, 256, impulse.data(), impulse.size())); // head, first tail and tail
    // The reference is computed once, and the later comparisons use exact equality, not a
    // tolerance.
    const auto expected = runInPieces(fresh, after, kMixedRuns, false);
    // Clearing lands after 1 sample, after one full head block of 16, inside the second tail block
    // at 300, and after all 700 samples.
    for (const std::size_t played : {std::size_t{1}, std::size_t{16}, std::size_t{300}, before.size()})
    {
        SCOPED_TRACE(played);
        fftconvolver::ImprovConv convolver;
        ASSERT_TRUE(convolver.init(16, 256, impulse.data(), impulse.size()));
        // The output is discarded, since only the state left inside the convolver matters.
        runInPieces(convolver, std::vector<float>(before.begin(), before.begin() + played), kMixedRuns, true);
        convolver.clearMemory();
        EXPECT_EQ(runInPieces(convolver, after, kMixedRuns, false), expected);
    }
}
