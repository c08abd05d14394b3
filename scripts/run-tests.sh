#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite through CTest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZUQ_BUILD_DIR:-$here/build}"
jobs="$(nproc)"

bash "$here/scripts/install-deps.sh"

cmake -S "$here" -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build/release" -j "$jobs"
ctest --test-dir "$build/release" --output-on-failure -j "$jobs"

# The engine's unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S "$here" -B "$build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZUQ_ENGINE_ONLY=ON -DZUQ_SANITIZE=ON -DZUQ_BENCH=OFF
cmake --build "$build/sanitize" -j "$jobs"
ctest --test-dir "$build/sanitize" --output-on-failure -j "$jobs" -L engine
bash "$here/scripts/run-fuzzers.sh"
bash "$here/scripts/run-tsan.sh"
