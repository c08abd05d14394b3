#!/usr/bin/env bash
# The demo command's install-and-play step in a home folder of its own. The user there has
# saved a search path without the demo in it: the demo still plays the demo instrument, and
# the user's settings file stays as it was.
#
#   usage: test_install_and_play.sh ARTEFACTS_FILE
set -euo pipefail
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/elsewhere" "$home/.config/Tarvo Sampler Player"
settings="$home/.config/Tarvo Sampler Player/pluginsettings.dat"
# The plug-in reads a settings file in the framework's XML form as well; the key is the
# plug-in code 'Pzhk' read big-endian, printed signed.
cat >"$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="1350199403.instruments" val="$home/elsewhere"/>
</PROPERTIES>
XML
cp "$settings" "$home/settings-before"

HOME="$home" bash "$(dirname "${BASH_SOURCE[0]}")/install_and_play.sh" "$1" "$home/out/demo.wav"
cmp "$settings" "$home/settings-before"
