#!/usr/bin/env bash
# Installs the built plug-ins for the user ($HOME/.vst3 and $HOME/.vst), writes the demo
# instrument into the folder each format looks in by default, and plays a short phrase on it
# through the installed VST3 in the test host into a stereo WAV file, which must hold sound.
#
#   usage: install_and_play.sh ARTEFACTS_FILE OUTPUT.wav
#
# ARTEFACTS_FILE is the build tree's zuq-artefacts.sh, which names the built binaries.
set -euo pipefail
artefacts="$1"
wav="$2"
# shellcheck source=/dev/null
source "$artefacts"

# The VST3 module lies in NAME.vst3/Contents/<arch>/; the bundle folder is what gets installed.
vst3_bundle="$(dirname "$(dirname "$(dirname "$zuq_vst3_module")")")"
mkdir -p "$HOME/.vst3" "$HOME/.vst"
installed_bundle="$HOME/.vst3/$(basename "$vst3_bundle")"
rm -rf "$installed_bundle"
cp -R "$vst3_bundle" "$installed_bundle"
cp "$zuq_vst2_module" "$HOME/.vst/"
echo "installed $installed_bundle"
echo "installed $HOME/.vst/$(basename "$zuq_vst2_module")"

# Without a saved search path, each format lists the instruments in the folder beside it that
# is named after it.
demo="$("$zuq_make_demo" "$HOME/.vst3/$(basename "$vst3_bundle" .vst3).instruments")"
echo "wrote $demo"
echo "wrote $("$zuq_make_demo" "$HOME/.vst/$(basename "$zuq_vst2_module" .so).instruments")"
# The demo file is named after its title, the name the plug-in lists it under.
title="$(basename "$demo" .zuq)"

# Eight bars at 120 beats a minute (two seconds a bar) and a last chord: C, A minor, F and G
# four times on the soft keys, a key switch (note 38) to the bright keys, the same again with
# another ending. Notes are key:start:length:velocity, in seconds.
chords=(
    "48:0:1.9:70,52:0:1.9:66,55:0:1.9:66"
    "45:2:1.9:70,48:2:1.9:66,52:2:1.9:66"
    "41:4:1.9:70,45:4:1.9:66,48:4:1.9:66"
    "43:6:1.9:70,47:6:1.9:66,50:6:1.9:66"
    "48:8:1.9:70,52:8:1.9:66,55:8:1.9:66"
    "45:10:1.9:70,48:10:1.9:66,52:10:1.9:66"
    "41:12:1.9:70,45:12:1.9:66,48:12:1.9:66"
    "43:14:1.9:70,47:14:1.9:66,50:14:1.9:66"
    "48:16:3:72,52:16:3:68,55:16:3:68,60:16:3:68"
)
melody=(
    "76:0:0.5:96,79:0.5:0.5:92,84:1:1:100"
    "83:2:0.5:96,81:2.5:0.5:92,76:3:1:96"
    "77:4:0.5:96,81:4.5:0.5:92,84:5:0.5:100,81:5.5:0.5:92"
    "79:6:1:96,74:7:0.5:92,71:7.5:0.5:92"
    "38:7.9:0.05:100"
    "76:8:0.5:96,79:8.5:0.5:92,84:9:1:100"
    "83:10:0.5:96,81:10.5:0.5:92,76:11:1:96"
    "77:12:0.5:96,81:12.5:0.5:92,84:13:0.5:100,81:13.5:0.5:92"
    "79:14:0.5:96,77:14.5:0.5:92,74:15:0.5:92,71:15.5:0.5:92"
    "72:16:3:100"
)
phrase="$(IFS=,; echo "${chords[*]},${melody[*]}")"

# The plug-in reads its settings below the home folder, where a search path the user saved
# would take the place of the default folder: the test host runs with a home folder of its
# own, and the user's settings stay as they are.
scratch_home="$(mktemp -d)"
trap 'rm -rf "$scratch_home"' EXIT
mkdir -p "$(dirname "$wav")"
HOME="$scratch_home" "$zuq_testhost" --plugin "$installed_bundle" --format vst3 --info \
    --program-name "$title" --notes "$phrase" --seconds 20 --channels 2 --out "$wav"
"$zuq_testhost" --check-wav "$wav"
