#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite through CTest.
set -euo pipefail
jobs="$(nproc)"
# shellcheck source=setup-release.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup-release.sh"

cmake --build "$release" -j "$jobs"
# The plug-in editor tests open windows: the suite runs against a virtual X display.
xvfb-run -a ctest --test-dir "$release" --output-on-failure -j "$jobs"

# The engine's and the plug-in layer's tests again under the sanitizers, and the fuzzers.
bash "$here/scripts/run-asan.sh"
bash "$here/scripts/run-fuzzers.sh"
bash "$here/scripts/run-tsan.sh"
