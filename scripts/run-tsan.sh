#!/usr/bin/env bash
# Builds the engine and the plug-in layer under ThreadSanitizer and runs the tests in which
# threads meet: the engine-thread tests, which create and destroy engines on many threads at
# once; the streaming tests, in which the audio thread plays one half-buffer while the engine
# thread refills the other; the groups, parameter and settings-change tests, in which other
# threads change what the render reads; and every plug-in test, in-process and hosted, with its
# load, state and editor threads, against a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZUQ_BUILD_DIR:-$here/build}"
jobs="$(nproc)"
# shellcheck source=sanitizers/stray-children.sh
source "$here/scripts/sanitizers/stray-children.sh"
trap 'end_stray_children "$build/tsan"' EXIT

cmake -S "$here" -B "$build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZUQ_ENGINE_ONLY=OFF -DZUQ_TSAN=ON -DZUQ_BENCH=OFF
cmake --build "$build/tsan" -j "$jobs"
ctest --test-dir "$build/tsan" --output-on-failure -j "$jobs" \
    -R '^(EngineThread|StreamingTest|DirectVoiceTest|Groups|InstrumentParameters|InstrumentSettingChanges)\.'
export TSAN_OPTIONS="suppressions=$here/scripts/sanitizers/tsan.supp"
xvfb-run -a ctest --test-dir "$build/tsan" --output-on-failure -j "$jobs" -L plugin
