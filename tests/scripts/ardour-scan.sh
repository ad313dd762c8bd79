#!/usr/bin/env bash
# Runs Ardour 7's VST 3 scanner on a copy of the bundle, with a private home and
# cache, and checks that it indexes exactly our four classes.
set -euo pipefail
bundle="$1"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "Ardour's scanner is not installed ($scanner): run scripts/setup"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/cache"
cp -r "$bundle" "$work/Ostrel.vst3"
# The scanner trusts a cache only when it is dated after the module.
sleep 1.1

HOME="$work/home" XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
  "$scanner" -f "$work/Ostrel.vst3" > "$work/scan.log" 2>&1 || {
  echo "scanner failed:"; cat "$work/scan.log"; exit 1; }

cache=$(find "$work/cache" -name '*.v3i' | head -1)
if [ -z "$cache" ]; then
  echo "scanner wrote no cache file:"; cat "$work/scan.log"; exit 1
fi

python3 - "$cache" <<'PY'
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
found = [(i.get("name"), i.get("uid"), i.get("category"), i.get("vendor"), i.get("version"),
          int(i.get("n_inputs")), int(i.get("n_outputs")),
          int(i.get("n_midi_inputs")), int(i.get("n_midi_outputs")))
         for i in root.iter("VST3Info")]
expected = [
    ("Ostrel", "4B459C3514F045659D6F0D95C4FACD5E", "Instrument|Synth", "tavok", "0.80.0.1", 0, 2, 1, 1),
    ("Ostrel FX", "6487BB046CFA498CADEF1FFA271C88D4", "Fx|Generator", "tavok", "0.80.0.1", 2, 2, 1, 1),
    ("Ostrel 16ch", "100A2AD8EC29480FA3DA68BA2B2B00BB", "Instrument|Synth", "tavok", "0.80.0.1", 0, 16, 1, 1),
    ("Ostrel FX 16ch", "6F6F4CE56C0D4DCC953AF578A04E8E8F", "Fx|Generator", "tavok", "0.80.0.1", 16, 16, 1, 1),
]
if found != expected:
    print("scanner indexed:")
    for f in found:
        print("  ", f)
    print("expected:")
    for e in expected:
        print("  ", e)
    sys.exit(1)
# Ardour treats a class as an instrument when its sub-categories contain "Instrument".
instruments = [f[0] for f in found if "Instrument" in f[2]]
assert instruments == ["Ostrel", "Ostrel 16ch"], instruments
print("Ardour's scanner indexed the four classes")
PY
