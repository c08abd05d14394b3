#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite through CTest.
set -euo pipefail
jobs="$(nproc)"
# shellcheck source=setup-release.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup-release.sh"

cmake --build "$release" -j "$jobs"
# The plug-in editor tests open windows: the suite runs against a virtual X display.
xvfb-run -a ctest --test-dir "$release" --output-on-failure -j "$jobs"

# The engine's unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S "$here" -B "$build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZUQ_ENGINE_ONLY=ON -DZUQ_SANITIZE=ON -DZUQ_BENCH=OFF
cmake --build "$build/sanitize" -j "$jobs"
ctest --test-dir "$build/sanitize" --output-on-failure -j "$jobs" -L engine
bash "$here/scripts/run-fuzzers.sh"
bash "$here/scripts/run-tsan.sh"
