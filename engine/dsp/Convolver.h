#pragma once

#include "Buffer.h"
#include "R4Fft.h"
#include "SplitSpectrum.h"

#include <cstddef>
#include <vector>

namespace fftconvolver
{

// The smallest power of two at least value (1 for 0).
std::size_t nextPowerOfTwo(std::size_t value) noexcept;
// The length of the impulse without its trailing samples below 1e-6 in magnitude.
std::size_t trimmedLength(const float* impulse, std::size_t length) noexcept;

// Uniformly partitioned overlap-add convolution without latency: every output sample is final
// as soon as its input sample has been given, whatever the length of the runs.
//
// The impulse is cut into K partitions of B samples. The products of the older partitions with
// the completed blocks are summed in the frequency domain once per block. Within the block being
// filled only the first partition reaches the block's own outputs: a long run gets that part from
// one transform pair, a short run (one sample, as the cabinet feeds it) directly in the time
// domain, so that a block fed sample by sample costs two transforms instead of two per sample.
class Convolver
{
public:
    Convolver() = default;
    ~Convolver() = default;
    Convolver(const Convolver&) = delete;
    Convolver& operator=(const Convolver&) = delete;

    // Loads an impulse (trailing samples below 1e-6 in magnitude dropped); allocates
    // everything processing needs. False only for a block size of 0. An impulse that trims to
    // nothing leaves the convolver silent.
    bool init(std::size_t blockSize, const float* impulse, std::size_t length);
    // Audio thread: convolves the next run of samples; output may be the same array as input.
    void process(const float* input, float* output, std::size_t length) noexcept;
    // Frees everything; the convolver then outputs silence.
    void reset();
    // Audio thread: forgets every input given so far and keeps the impulse.
    void clearMemory() noexcept;

    std::size_t blockSize() const noexcept { return blockLength; }
    std::size_t segmentCount() const noexcept { return segments; }

private:
    // The direct path costs B multiply-adds for every sample of the block it has not summed yet.
    bool directIsCheaper(std::size_t position, std::size_t count) const noexcept
    {
        return (position + count - (baseReady ? accumulated : 0)) * blockLength <= directWorkLimit;
    }
    void convolveHeadDirectly(std::size_t position, std::size_t count, float* output) noexcept;
    void convolveHeadByTransform(std::size_t position, std::size_t count, float* output) noexcept;
    void prepareBase() noexcept;
    void transformInputBlock() noexcept;
    void completeBlock() noexcept;

    std::size_t blockLength = 0;               // B, a power of two
    std::size_t fftSize = 0;                   // 2B
    std::size_t segments = 0;                  // K
    std::size_t spectrumSize = 0;              // B + 1
    std::vector<SplitSpectrum> inputSpectra;   // ring of the last K input blocks' spectra
    std::vector<SplitSpectrum> impulseSpectra; // partition i, zero-padded to 2B
    Buffer<float> head;                        // partition 0, for the direct path
    Buffer<float> fftBuffer;                   // 2B
    audiofft::R4Fft fft;
    SplitSpectrum preMultiplied; // the older partitions' products for the block being filled
    SplitSpectrum product;
    Buffer<float> overlap; // what the completed blocks spill into the block being filled
    // For the direct path: the older partitions' part of this block plus the overlap, and the
    // older partitions' spill into the next block.
    Buffer<float> base;
    Buffer<float> baseSpill;
    bool baseReady = false;
    // The direct path's sums of this block's samples times partition 0: B samples for this
    // block, B for the next; and how many of the block's samples they hold.
    Buffer<float> accumulator;
    std::size_t accumulated = 0;
    std::size_t directWorkLimit = 0; // multiply-adds worth one transform pair
    std::size_t currentSegment = 0;
    Buffer<float> inputBlock; // the block being filled, zeros after its samples
    std::size_t inputFill = 0;
    bool completedByTransform = false; // fftBuffer holds the whole block's result
};

} // namespace fftconvolver
