// Seed corpus of fuzz_wav.
#include "Seeds.h"

int main(int argc, char** argv)
{
    return fuzz::writeSeeds(argc, argv, fuzz::wavSeeds());
}
