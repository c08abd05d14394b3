#!/usr/bin/env bash
# Sets up the machine, builds the plug-ins, installs them for the current user (~/.vst3 and
# ~/.vst) with the demo instrument beside them, and plays a short phrase on the demo through
# the installed VST3 in the test host into a WAV file.
set -euo pipefail
# shellcheck source=setup-release.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup-release.sh"
wav="${ZUQ_DEMO_WAV:-$here/out/demo.wav}"

cmake --build "$release" -j "$(nproc)" --target ZuqPlugin_VST3 ZuqPlugin_VST zuq_testhost zuq_make_demo
bash "$here/tools/demo/install_and_play.sh" "$release/zuq-artefacts.sh" "$wav"
