#!/usr/bin/env bash
# Sets up the machine, builds the plug-ins, installs them for the current user (~/.vst3 and
# ~/.vst) and plays the installed VST3 through the test host: it prints the plug-in's
# identity and buses, renders a few notes into every output and writes them to a WAV file.
set -euo pipefail
# shellcheck source=setup-release.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup-release.sh"
wav="${ZUQ_DEMO_WAV:-$here/out/demo.wav}"

cmake --build "$release" -j "$(nproc)" --target ZuqPlugin_VST3 ZuqPlugin_VST zuq_testhost
# shellcheck source=/dev/null
source "$release/zuq-artefacts.sh"

# The VST3 module lies in NAME.vst3/Contents/<arch>/; the bundle folder is what gets installed.
vst3_bundle="$(dirname "$(dirname "$(dirname "$zuq_vst3_module")")")"
mkdir -p "$HOME/.vst3" "$HOME/.vst"
installed_bundle="$HOME/.vst3/$(basename "$vst3_bundle")"
rm -rf "$installed_bundle"
cp -R "$vst3_bundle" "$installed_bundle"
cp "$zuq_vst2_module" "$HOME/.vst/"
echo "installed $installed_bundle"
echo "installed $HOME/.vst/$(basename "$zuq_vst2_module")"

mkdir -p "$(dirname "$wav")"
"$zuq_testhost" --plugin "$installed_bundle" --format vst3 --info \
    --notes "60:0.0:1.0:100,64:0.5:1.0:90,67:1.0:1.5:80" --seconds 3 --out "$wav"
