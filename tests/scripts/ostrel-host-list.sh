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
for text in "AudioInput8" "AudioOutput1" "Event In" "Event Out" "2113 parameters" \
            "Parameter 32" "2080 hidden" "automatable program-change" \
            'program list 4000 "Factory Presets", 4 programs' "    3  Dark Drive"; do
  grep -qF -- "$text" <<<"$out" || fail "class listing lacks '$text'"
done
out=$("$tool" list --bundle "$bundle" --class "Ostrel" --all-parameters) || fail "--all-parameters failed"
grep -qF -- "__MIDI 2079" <<<"$out" || fail "--all-parameters lacks the last MIDI parameter"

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
echo "ostrel-host list ok"
