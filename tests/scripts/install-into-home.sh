#!/usr/bin/env bash
# cmake --install puts the bundle into ~/.vst3, and the installed copy loads on
# its own (the module finds the platform library beside it).
set -euo pipefail
build="$1"
tool="$2"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" cmake --install "$build" >/dev/null
for f in Ostrel.vst3/Contents/x86_64-linux/Ostrel.so Ostrel.vst3/Contents/x86_64-linux/libostrel-platform.so; do
  [ -f "$home/.vst3/$f" ] || { echo "not installed: ~/.vst3/$f"; exit 1; }
done
readelf -d "$home/.vst3/Ostrel.vst3/Contents/x86_64-linux/Ostrel.so" | grep -q 'RUNPATH.*\$ORIGIN' \
  || { echo "installed module has no \$ORIGIN run path"; exit 1; }
"$tool" list --bundle "$home/.vst3/Ostrel.vst3" | grep -q "Ostrel FX 16ch"
echo "install ok"
