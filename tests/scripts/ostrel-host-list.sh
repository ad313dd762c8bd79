#!/usr/bin/env bash
# The command-line host lists the classes and a class's buses and parameters,
# and fails clearly on bad input.
set -uo pipefail
tool="$1"
bundle="$2"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$tool" list --bundle "$bundle") || fail "list failed"
for text in "[0] Ostrel" "[1] Ostrel FX" "[2] Ostrel 16ch" "[3] Ostrel FX 16ch" \
            "Instrument|Synth" "Fx|Generator" "VST 3.7.2" "0.80.0.1" "4B459C3514F045659D6F0D95C4FACD5E"; do
  grep -qF -- "$text" <<<"$out" || fail "listing lacks '$text'"
done

out=$("$tool" list --bundle "$bundle" --class "Ostrel FX 16ch") || fail "list --class failed"
for text in "AudioInput8" "AudioOutput1" "Event In" "Event Out" "2114 parameters" \
            "Parameter 32" "2080 hidden" "automatable program-change" \
            'program list 4000 "Factory Presets", 4 programs' "    3  Dark Drive"; do
  grep -qF -- "$text" <<<"$out" || fail "class listing lacks '$text'"
done
out=$("$tool" list --bundle "$bundle" --class "Ostrel" --all-parameters) || fail "--all-parameters failed"
grep -qF -- "__MIDI 2079" <<<"$out" || fail "--all-parameters lacks the last MIDI parameter"

# A state's values, as the rack took them (saved with parameter 1 at 75 % and 2 at 10 %).
states="$(cd "$(dirname "$0")/../states" && pwd)"
out=$("$tool" list --bundle "$bundle" --class Ostrel --state-in "$states/linux-saved.state") || fail "list --state-in failed"
grep -qE -- "^ +1  Parameter 1 +default 50.00 +value 75.00 " <<<"$out" || fail "the state's parameter 1 is not 75 %: $out"
grep -qE -- "^ +2  Parameter 2 +default 50.00 +value 10.00 " <<<"$out" || fail "the state's parameter 2 is not 10 %"

# moduleinfo.json: the factory's classes as the listing has them, and the bundle's copy is the same.
info=$("$tool" moduleinfo --bundle "$bundle") || fail "moduleinfo failed"
cmp -s <(printf '%s\n' "$info") "$bundle/Contents/Resources/moduleinfo.json" || fail "the bundle's moduleinfo.json is not the factory's"
/usr/bin/python3 - "$tool" "$bundle" <<'PY' || fail "moduleinfo does not list the factory's classes"
import json, subprocess, sys
info = json.load(open(sys.argv[2] + "/Contents/Resources/moduleinfo.json"))
listing = subprocess.run([sys.argv[1], "list", "--bundle", sys.argv[2]], check=True, capture_output=True, text=True).stdout
classes = [(c["Name"], c["CID"], "|".join(c["Sub Categories"])) for c in info["Classes"]]
assert [c[0] for c in classes] == ["Ostrel", "Ostrel FX", "Ostrel 16ch", "Ostrel FX 16ch"], classes
for name, cid, sub in classes:
    assert f"class id       {cid}" in listing and f"sub-categories {sub}" in listing, (name, cid, sub)
assert info["Factory Info"]["Vendor"] == "tavok" and info["Factory Info"]["Flags"]["Unicode"] is True
assert all(c["Vendor"] == "tavok" and c["Cardinality"] == 0x7FFFFFFF for c in info["Classes"])
PY

expect_error() {
  local status=$1; shift
  local message=$1; shift
  local err
  err=$("$tool" "$@" 2>&1 >/dev/null)
  local rc=$?
  [ "$rc" -eq "$status" ] || fail "'$*' exited $rc, expected $status"
  grep -qF -- "$message" <<<"$err" || fail "'$*' said '$err', expected '$message'"
}
expect_error 1 "no bundle at" list --bundle /nonexistent/X.vst3
expect_error 1 "no class 'Nope'" list --bundle "$bundle" --class Nope
expect_error 2 "unknown option" list --frobnicate
expect_error 2 "needs a value" list --bundle
expect_error 2 "unknown command" frobnicate
expect_error 2 "--state-in needs --class" list --bundle "$bundle" --state-in "$states/linux-saved.state"
expect_error 1 "cannot open state file" list --bundle "$bundle" --class Ostrel --state-in /nonexistent.state
expect_error 2 "takes a number from 1 to 1024" measure --bundle "$bundle" --instances 0

# measure: every rack wired, the render calls and the memory reported.
out=$("$tool" measure --bundle "$bundle" --class "Ostrel FX" --instances 3 --seconds 0.2) || fail "measure failed: $out"
for text in "measure 'Ostrel FX': 3 instances, 512 frames at 48000 Hz" "wired: every rack in " \
            "render call: median " "memory of the host: "; do
  grep -qF -- "$text" <<<"$out" || fail "measure lacks '$text': $out"
done
echo "ostrel-host list ok"
