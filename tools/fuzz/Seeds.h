/*
 * Builds the WAV seed inputs that several seed writers share, and writes any seed list into a
 * folder named on the command line. wavSeeds fills one testsupport::WavSpec per mix of sample
 * width and channel count, then two specs with extra chunks in a set order, and has buildWav turn
 * each spec into bytes. writeSeeds checks the argument count first, then writes the buffers in
 * list order and stops at the first write that fails.
 */
#pragma once

#include "support/WavWriter.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Helpers of the seed writers.
namespace fuzz
{

// Small WAV files of every sample format and the chunks the reader knows.
inline std::vector<std::vector<std::uint8_t>> wavSeeds()
{
    std::vector<std::vector<std::uint8_t>> seeds;
    // Four widths times two channel counts give eight plain files, at indices 0 to 7, ahead of the
    // two chunk-heavy files.
    for (const int bits : {8, 16, 24, 32})
        for (const int channels : {1, 2})
        {
            testsupport::WavSpec spec;
            spec.bitsPerSample = bits;
            spec.channels = channels;
            spec.frames = 24;
            seeds.push_back(testsupport::buildWav(spec));
        }
    testsupport::WavSpec everything;
    everything.frames = 40;
    everything.fmtChunkSize = 18;
    everything.smpl = true;
    everything.loops = {{8, 20}, {2, 4}};
    everything.inst = true;
    // The data chunk comes after every other listed chunk here, so the samples follow the cue,
    // inst, smpl and LIST chunks.
    everything.chunkOrder = {"fmt ", "cue ", "inst", "smpl", "LIST", "data"};
    seeds.push_back(testsupport::buildWav(everything));
    testsupport::WavSpec trailing;
    trailing.frames = 16;
    trailing.channels = 2;
    trailing.fmtChunkSize = 40;
    trailing.smpl = true;
    trailing.loops = {{1, 10}};
    // Here smpl follows data, so the loop chunk trails the samples.
    trailing.chunkOrder = {"fmt ", "data", "smpl"};
    seeds.push_back(testsupport::buildWav(trailing));
    return seeds;
}

// Writes each seed as FOLDER/seed-<n>; returns the process exit code.
inline int writeSeeds(int argc, char** argv, const std::vector<std::vector<std::uint8_t>>& seeds)
{
    // Anything but exactly one folder argument prints the usage and exits with 2; a failed write
    // exits with 1, and no later seed is written.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (std::size_t i = 0; i < seeds.size(); ++i)
        if (!testsupport::writeFile(std::string(argv[1]) + "/seed-" + std::to_string(i), seeds[i]))
        {
            std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], argv[1]);
            return 1;
        }
    return 0;
}

} // namespace fuzz
