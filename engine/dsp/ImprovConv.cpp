/*
 * Convolves with an impulse cut in three: its first T samples by a head convolver, its next T by a
 * first-tail convolver run in pieces of H whose results are stored and added during the following
 * block of T, and the rest by a tail convolver run once per block of T whose results are added two
 * blocks later. Input is gathered in tailInput over each block of T, and swapping output and
 * precalculated buffers at each block's end moves the stored results forward.
 */
#include "ImprovConv.h"

#include <algorithm>
#include <utility>

namespace fftconvolver
{
bool ImprovConv::init(std::size_t headBlockSize, std::size_t tailBlockSize, const float* impulse,
                      std::size_t length)
{
    reset();
    headBlockSize = std::max<std::size_t>(headBlockSize, 1);
    tailBlockSize = std::max<std::size_t>(tailBlockSize, 1);
    if (headBlockSize > tailBlockSize)
        std::swap(headBlockSize, tailBlockSize);
    length = trimmedLength(impulse, length);
    // With nothing left every part stays freed, and process goes to the reset head convolver,
    // which outputs silence.
    if (length == 0)
        return true;

    // Sizes 100 and 1000 become H = 128 and T = 1024; the head takes at most the first T samples.
    headBlock = nextPowerOfTwo(headBlockSize);
    tailBlock = nextPowerOfTwo(tailBlockSize);
    headConvolver.init(headBlock, impulse, std::min(length, tailBlock));
    if (length > tailBlock)
    {
        // Impulse samples T to 2T - 1: their output must lag the input by T, which the one-block
        // wait before adding gives.
        firstTailConvolver.init(headBlock, impulse + tailBlock, std::min(length - tailBlock, tailBlock));
        firstTailOutput.resize(tailBlock);
        firstTailPrecalculated.resize(tailBlock);
    }
    if (length > 2 * tailBlock)
    {
        // Computed at the end of block n, its result moves into tailPrecalculated at the end of
        // block n + 1 and is added during n + 2, matching its offset of 2T in the impulse.
        tailConvolver.init(tailBlock, impulse + 2 * tailBlock, length - 2 * tailBlock);
        tailOutput.resize(tailBlock);
        tailPrecalculated.resize(tailBlock);
        tailStageInput.resize(tailBlock);
    }
    // tailInput stays empty when the impulse fits in T, which process takes as the head-only case.
    if (firstTailPrecalculated.size() > 0 || tailPrecalculated.size() > 0)
        tailInput.resize(tailBlock);
    tailInputFill = 0;
    precalculatedPosition = 0;
    return true;
}

void ImprovConv::reset()
{
    headBlock = tailBlock = 0;
    headConvolver.reset();
    firstTailConvolver.reset();
    tailConvolver.reset();
    for (Buffer<float>* buffer : {&firstTailOutput, &firstTailPrecalculated, &tailOutput, &tailPrecalculated,
                                  &tailInput, &tailStageInput})
        buffer->resize(0);
    tailInputFill = 0;
    precalculatedPosition = 0;
}

// Audio thread.
void ImprovConv::clearMemory() noexcept
{
    // A running tail stage could still write tailOutput, so it is awaited before the buffers are
    // zeroed.
    if (tailPrecalculated.size() > 0)
        waitTail();
    for (Convolver* convolver : {&headConvolver, &firstTailConvolver, &tailConvolver})
        convolver->clearMemory();
    for (Buffer<float>* buffer : {&firstTailOutput, &firstTailPrecalculated, &tailOutput, &tailPrecalculated,
                                  &tailInput, &tailStageInput})
        buffer->clear();
    tailInputFill = 0;
    precalculatedPosition = 0;
}

// Audio thread.
void ImprovConv::process(const float* input, float* output, std::size_t length) noexcept
{
    if (tailInput.size() == 0)
    {
        headConvolver.process(input, output, length);
        return;
    }
    // Pieces end at multiples of H within the current block of T.
    std::size_t done = 0;
    while (done < length)
    {
        // Each piece stops at the next multiple of H: with H = 64 and 100 samples gathered, at
        // most 28 are taken.
        const std::size_t count = std::min(length - done, headBlock - tailInputFill % headBlock);
        processPiece(input + done, output + done, count);
        done += count;
    }
}

// Audio thread: one piece that does not cross a multiple of H.
void ImprovConv::processPiece(const float* input, float* output, std::size_t length) noexcept
{
    // The input is kept before the head writes its output, which may be the same array.
    std::copy_n(input, length, tailInput.data() + tailInputFill);
    headConvolver.process(input, output, length);
    for (const Buffer<float>* precalculated : {&firstTailPrecalculated, &tailPrecalculated})
    {
        if (precalculated->size() > 0)
            sum(output, output, precalculated->data() + precalculatedPosition, length);
    }
    precalculatedPosition += length;
    tailInputFill += length;

    // Each completed piece of H is convolved into the matching span of firstTailOutput.
    if (firstTailPrecalculated.size() > 0 && tailInputFill % headBlock == 0)
    {
        const std::size_t start = tailInputFill - headBlock;
        firstTailConvolver.process(tailInput.data() + start, firstTailOutput.data() + start, headBlock);
        if (tailInputFill == tailBlock)
            swap(firstTailOutput, firstTailPrecalculated);
    }
    if (tailPrecalculated.size() > 0 && tailInputFill == tailBlock)
    {
        // The copy frees tailInput to be refilled while the stage runs.
        waitTail();
        swap(tailOutput, tailPrecalculated);
        tailStageInput.copyFrom(tailInput.data());
        startTail();
    }
    if (tailInputFill == tailBlock)
    {
        // Both positions wrap together, so the precalculated reads stay aligned with the gathered
        // input.
        tailInputFill = 0;
        precalculatedPosition = 0;
    }
}

// Audio thread.
void ImprovConv::startTail() noexcept
{
    // The stage runs at once on this thread, so waitTail has nothing to wait for.
    processTail();
}

// Audio thread.
void ImprovConv::waitTail() noexcept {}

// Audio thread.
void ImprovConv::processTail() noexcept
{
    tailConvolver.process(tailStageInput.data(), tailOutput.data(), tailBlock);
}

} // namespace fftconvolver
