#!/usr/bin/env bash
# The Mac's first-run check stays alive off a Mac: its dry run names every
# step a Mac takes, runs the renders and states against the Linux build, and
# reports a failing step as a failure.
#   check-on-mac-dry-run.sh LINUX_BUILD_DIR
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }

out=$(OSTREL_LINUX_BUILD="$build" bash "$root/scripts/check-on-mac" --dry-run 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || fail "the dry run exited $rc"
for line in "PLAN  prerequisites: the Command Line Tools" "PLAN  native build: bash scripts/build-macos" \
            "PLAN  the bundle's slices: lipo -archs " "the signature of each: codesign --verify --strict" \
            "PLAN  in each slice SLICE: moduleinfotool -validate and the validator, plain and -e, all four classes:" \
            "PLAN  auval aumf auf8 TVOK: arch -SLICE auval -v aumf auf8 TVOK" \
            "PASS  render of 'Ostrel 16ch' (Linux build): AudioOutput1 " "PASS  render of 'Ostrel FX 16ch' (Linux build): AudioOutput1 " \
            "PASS  state saved and restored byte for byte" \
            "PASS  a state saved on Linux read (Linux build): parameters 1 and 2 at 75.00 and 10.00 %" \
            "INFO  measure 'Ostrel FX 16ch', 16 instances (Linux build): wired every rack in " "LOOK  the editor:"; do
  grep -qF -- "$line" <<<"$out" || fail "the report lacks '$line'"
done
[ "$(grep -c '^  PASS' <<<"$out")" -eq 6 ] || fail "want 6 passed steps (four renders, two states)"

# A Mac's bundle given (--bundle, --installed) is only named: the steps
# both systems take still run against the Linux build.
mac="$(mktemp -d)"
mkdir -p "$mac/Ostrel.vst3/Contents/MacOS" && echo "Mach-O" > "$mac/Ostrel.vst3/Contents/MacOS/Ostrel"
out=$(OSTREL_LINUX_BUILD="$build" bash "$root/scripts/check-on-mac" --dry-run --bundle "$mac/Ostrel.vst3" 2>&1)
rc=$?
rm -rf "$mac"
[ "$rc" -eq 0 ] || fail "a Mac's bundle given: the dry run exited $rc: $out"
grep -qF "PLAN  the bundle as given, not rebuilt: $mac/Ostrel.vst3" <<<"$out" || fail "a Mac's bundle given is not named: $out"
[ "$(grep -c '^  PASS' <<<"$out")" -eq 6 ] || fail "a Mac's bundle given: want the Linux build's 6 passed steps: $out"

# A tool that fails every render: each step a failure, and the run fails.
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
mkdir "$fake/Ostrel.vst3"
printf '#!/bin/sh\necho "ostrel-host: the plug-in refused the state" >&2\nexit 1\n' > "$fake/ostrel-host"
chmod +x "$fake/ostrel-host"
out=$(OSTREL_LINUX_BUILD="$fake" bash "$root/scripts/check-on-mac" --dry-run 2>&1)
rc=$?
[ "$rc" -eq 1 ] || fail "a failing tool: the dry run exited $rc, want 1"
[ "$(grep -c '^  FAIL' <<<"$out")" -eq 10 ] || fail "a failing tool: want 10 failed steps (4 renders, 2 states, 4 measurements): $out"
grep -qF "FAIL  a state saved on Linux read (Linux build): ostrel-host: the plug-in refused the state" <<<"$out" \
  || fail "a failure does not say why: $out"
echo "check-on-mac dry run: ok"
