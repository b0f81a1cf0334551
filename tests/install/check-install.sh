#!/bin/sh
# Installs the build into a fresh prefix and runs the installed program and
# command line from PATH, far from the build tree: what a user gets.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
export PATH="$work/prefix/bin:$PATH" VELMORA_INI="$work/velmora.INI" QT_QPA_PLATFORM=offscreen
cd "$work"
test -f prefix/share/applications/velmora.desktop
velmora-cli demo demo.vmr
velmora-cli info demo.vmr | grep -q "2 blocks"
velmora demo.vmr --screenshot shot.png 2>/dev/null | grep -q "shot.png"
test -s shot.png
# The readers were found in the installed program folder.
grep -q "rdnative.dlr" velmora.INI
echo "installed program works"
