#pragma once

// Longest a block the host renders offline waits for the load or state jobs queued or running
// when it arrives, so that its notes play on the instrument the session asked for. The largest
// instruments a 24 GB machine loads took 16 s (16 GB of samples held in memory) and 21 s (20,000
// zones of the largest preloads, 10 GB, read with nothing cached). About three times that leaves
// room for a slower disk, while a load that cannot finish (a missing sample waiting for the user,
// a disk that hangs) holds an export no longer.
constexpr int kOfflineLoadWaitMs = 60000;
