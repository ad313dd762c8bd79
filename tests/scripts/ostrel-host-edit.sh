#!/usr/bin/env bash
# ostrel-host edit opens the rack's view in a window on the display, where a
# screenshot tool sees it; it fails clearly without a display. Run under
# with-xvfb.sh.
set -uo pipefail
tool="$1"
bundle="$2"
shots="$3"
fail() { echo "FAIL: $*"; exit 1; }

# Without a display: says what it tried, before making the plug-in (no log line of it).
out=$(env -u DISPLAY "$tool" edit --bundle "$bundle" --seconds 1 --verbose 2>&1) && fail "edit without a display succeeded"
[ "$out" = "ostrel-host: cannot open the X display: DISPLAY is not set" ] || fail "unclear without a display: $out"
out=$(DISPLAY=:4093 "$tool" edit --bundle "$bundle" --seconds 1 --verbose 2>&1) && fail "edit on no display succeeded"
[ "$out" = "ostrel-host: cannot open the X display ':4093'" ] || fail "unclear with a display that is not there: $out"
out=$("$tool" edit --bundle "$bundle" --seconds 0 2>&1); [ $? -eq 2 ] || fail "--seconds 0 is not a usage error"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$tool" edit --bundle "$bundle" --class "Ostrel FX" --seconds 3 >"$log" 2>&1 &
editor=$!
for _ in $(seq 100); do grep -q "^editing" "$log" && break; sleep 0.05; done
grep -q "^editing 'Ostrel FX' in window" "$log" || fail "the editor did not open: $(cat "$log")"
window=$(sed -n "s/^editing .* in window \(0x[0-9a-f]*\).*/\1/p" "$log")
sleep 1
mkdir -p "$shots"
import -window "$window" "$shots/ostrel-host-edit.png" || fail "import could not take the window"
# The rack's view fills the window: the picture is not just the window's plain background.
colours=$(convert "$shots/ostrel-host-edit.png" -format "%k" info:)
[ "$colours" -gt 20 ] || fail "the window shows $colours colours: no rack view"
wait $editor || fail "edit exited with $?"
echo "ostrel-host edit ok ($colours colours in the window)"
