#!/usr/bin/env bash
# Builds the engine and the plug-in layer under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the engine's unit tests and the plug-in tests: the processor in-process and the built
# VST3 and VST2 binaries hosted (loading, state, programs, parameters while rendering, the
# editor opening and closing, hosts without a display), against a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZUQ_BUILD_DIR:-$here/build}"
jobs="$(nproc)"
# shellcheck source=sanitizers/stray-children.sh
source "$here/scripts/sanitizers/stray-children.sh"
trap 'end_stray_children "$build/sanitize"' EXIT

cmake -S "$here" -B "$build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZUQ_ENGINE_ONLY=OFF -DZUQ_SANITIZE=ON -DZUQ_BENCH=OFF
cmake --build "$build/sanitize" -j "$jobs"
export LSAN_OPTIONS="suppressions=$here/scripts/sanitizers/lsan.supp:print_suppressions=0"
xvfb-run -a ctest --test-dir "$build/sanitize" --output-on-failure -j "$jobs" -L 'engine|plugin'
