#pragma once

#include "Buffer.h"
#include "Convolver.h"

#include <cstddef>

namespace fftconvolver
{

// Two-stage convolution without latency for long impulses: a head of T samples in small
// blocks of H, the next T samples (the first tail) in blocks of H whose results are added one
// block of T later, and the rest (the tail) in blocks of T added two blocks of T later.
class ImprovConv
{
public:
    ImprovConv() = default;
    virtual ~ImprovConv() = default;
    ImprovConv(const ImprovConv&) = delete;
    ImprovConv& operator=(const ImprovConv&) = delete;

    // Loads an impulse; allocates everything processing needs. Always true.
    bool init(std::size_t headBlockSize, std::size_t tailBlockSize, const float* impulse, std::size_t length);
    // Audio thread: convolves the next run; output may be the same array as input.
    void process(const float* input, float* output, std::size_t length) noexcept;
    // Frees everything; the convolver then outputs silence.
    void reset();
    // Audio thread: forgets every input given so far (once the tail stage started last has
    // ended) and keeps the impulse.
    void clearMemory() noexcept;

protected:
    // Audio thread: computes the tail stage over the tail stage input into the tail output.
    // Runs to completion before it returns; a derived class may hand it to another thread.
    virtual void startTail() noexcept;
    // Audio thread: waits for the tail stage started last; nothing to wait for here.
    virtual void waitTail() noexcept;
    void processTail() noexcept;

private:
    void processPiece(const float* input, float* output, std::size_t length) noexcept;

    std::size_t headBlock = 0; // H
    std::size_t tailBlock = 0; // T
    Convolver headConvolver;
    Convolver firstTailConvolver;
    Buffer<float> firstTailOutput;
    Buffer<float> firstTailPrecalculated;
    Convolver tailConvolver;
    Buffer<float> tailOutput;
    Buffer<float> tailPrecalculated;
    Buffer<float> tailInput;
    std::size_t tailInputFill = 0;
    std::size_t precalculatedPosition = 0;
    Buffer<float> tailStageInput;
};

} // namespace fftconvolver
