#!/usr/bin/env bash
# The render command: the demo, a MIDI file, an effect on an audio file, the
# eight-bus files, state out and in, the plot; and clear errors for bad input.
set -uo pipefail
tool="$1"
bundle="$2"
corpus_script="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
render() { "$tool" render --bundle "$bundle" --quiet "$@"; }

out=$(render --out "$work/demo.wav" --plot "$work/demo.png" --state-out "$work/state.bin") || fail "demo render failed"
grep -qE "rendered 2[0-9]\.[0-9]+ s of 'Ostrel'" <<<"$out" || fail "no summary: $out"
grep -qE "AudioOutput +peak +-[0-9]" <<<"$out" || fail "no peak: $out"
[ -s "$work/demo.wav" ] && [ -s "$work/demo.png" ] && [ -s "$work/state.bin" ] || fail "missing outputs"
python3 - "$work/demo.wav" "$(dirname "$0")" <<'PY' || fail "the demo is not a 32-bit float stereo WAV with sound"
import sys
sys.path.insert(0, sys.argv[2])
from wav import read_float_wav
fmt, samples = read_float_wav(sys.argv[1])
assert fmt[1] == 2 and fmt[2] == 48000, fmt
peak = max(abs(s) for s in samples)
assert 0.05 < peak <= 1.0, peak
PY

# The plot: a lane of 120 rows with its full-scale marks (reddish, 4 rows in
# from each edge), and under it 24 rows of time marks with their labels.
[ "$(identify -format '%w %h' "$work/demo.png")" = "1200 144" ] || fail "the plot is not one lane and an axis: $(identify "$work/demo.png")"
for row in 4 116; do
  mark=$(convert "$work/demo.png" -crop "1200x1+0+$row" +repage -format '%[fx:maxima.r > 0.45 && maxima.r > 1.5 * maxima.g]' info:)
  [ "$mark" = 1 ] || fail "no full-scale mark on row $row of the plot"
done
labels=$(convert "$work/demo.png" -crop 1200x24+0+120 +repage -colorspace gray -format '%[fx:maxima > 0.5]' info:)
[ "$labels" = 1 ] || fail "no time labels under the plot"

render --state-in "$work/state.bin" --out "$work/again.wav" >/dev/null || fail "state-in render failed"
cmp -s "$work/demo.wav" "$work/again.wav" || fail "a render from the saved state differs"

python3 "$corpus_script" "$work/midi"
out=$(render --midi "$work/midi/two-tracks.mid" --out "$work/midi.wav") || fail "MIDI render failed"
grep -q "events in 7" <<<"$out" || fail "the MIDI file's events did not all arrive: $out"

# A real file with a text event longer than 127 bytes: 21.4 s, the first note at once.
render --midi "$(dirname "$0")/../midi/corpus/freedink-dance.mid" --out "$work/dance.wav" --tail 0 >/dev/null \
  || fail "the dance render failed"
python3 - "$work/dance.wav" "$(dirname "$0")" <<'PY' || fail "the dance song did not play as written"
import sys
sys.path.insert(0, sys.argv[2])
from wav import read_float_wav
fmt, samples = read_float_wav(sys.argv[1])
frames = len(samples) // fmt[1]
assert abs(frames / 48000 - 21.4) < 0.5, frames / 48000
first = next(i for i, s in enumerate(samples) if abs(s) > 0.001) // fmt[1]
assert first / 48000 < 0.1, first / 48000
PY

out=$(render --class "Ostrel 16ch" --out "$work/parts.wav" --tail 0.5) || fail "16ch render failed"
for n in 1 2 3 4 5 6 7 8; do [ -s "$work/parts-AudioOutput$n.wav" ] || fail "no file for bus $n"; done
# The demo has a part for each bus: every bus sounds.
for n in 1 2 3 4 5 6 7 8; do
  awk -v bus="AudioOutput$n" '$1 == bus && $2 == "peak" && $3 + 0 > -40 { found = 1 } END { exit !found }' <<<"$out" \
    || fail "bus $n of the eight-bus demo is silent: $out"
done

render --out "$work/tone.wav" --param 14=100 --tail 0 >/dev/null || fail "render with a parameter failed"
out=$(render --class "Ostrel FX" --input "$work/tone.wav" --out "$work/fx.wav") || fail "effect render failed"
grep -qE "AudioOutput +peak +-[0-9]" <<<"$out" || fail "effect summary: $out"

out=$("$tool" render --bundle "$bundle" --out "$work/arp.wav" --param 14=100 --tail 0) || fail "arpeggiated render failed"
grep -q "emitted .* note on" <<<"$out" || fail "the arpeggiator's notes were not printed"

expect_error() {
  local status=$1; shift
  local message=$1; shift
  local err
  err=$("$tool" render --bundle "$bundle" "$@" 2>&1 >/dev/null)
  local rc=$?
  [ "$rc" -eq "$status" ] || fail "'$*' exited $rc, expected $status ($err)"
  grep -qF -- "$message" <<<"$err" || fail "'$*' said '$err', expected '$message'"
}
printf 'not midi at all' > "$work/bad.mid"
# System-exclusive continuation (F7) events are read past.
echo "TVRoZAAAAAYAAQACAeBNVHJrAAAAE/8AwFEDJwIJ/1j3AwIYCAD/LwBNVHJrAAAAIwCQPGSDYMA8AC4AAAAAAAAAZAAAAAYAAAAxg2BMAAAA/y8A" \
  | base64 -d > "$work/escape.mid"
head -c 20 "$work/midi/two-tracks.mid" > "$work/short.mid"
expect_error 1 "cannot open MIDI file" --midi "$work/none.mid" --out "$work/x.wav"
expect_error 1 "is not a Standard MIDI File" --midi "$work/bad.mid" --out "$work/x.wav"
expect_error 1 "is not a Standard MIDI File" --midi "$work/short.mid" --out "$work/x.wav"
render --midi "$work/escape.mid" --out "$work/escape.wav" --tail 0 >/dev/null || fail "a file with F7 events was refused"
expect_error 2 "is an effect" --class "Ostrel FX" --out "$work/x.wav"
expect_error 1 "cannot read audio file '$work/bad.mid': not an audio file this tool reads" --class "Ostrel FX" --input "$work/bad.mid" --out "$work/x.wav"
expect_error 1 "cannot open audio file '$work/none.wav': no such file or directory" --class "Ostrel FX" --input "$work/none.wav" --out "$work/x.wav"
expect_error 1 "no class 'Ostrel 32'" --class "Ostrel 32"
expect_error 2 "takes a number" --rate fast
expect_error 2 "takes ID=PERCENT" --param 3
expect_error 2 "has no parameter 40" --param 40=10 --out "$work/x.wav"
expect_error 1 "refused the state" --state-in "$work/bad.mid" --out "$work/x.wav"
expect_error 1 "cannot write" --out "$work/no/such/folder/x.wav"
expect_error 1 "no bundle at" --bundle /nonexistent/X.vst3
# --help on every command; the tool's own output by default, the plug-in's log with --verbose.
for command in list render edit; do
  out=$("$tool" "$command" --help) || fail "$command --help exited $?"
  grep -q "^usage: ostrel-host $command" <<<"$out" || fail "$command --help printed: $out"
done
err=$("$tool" render --bundle "$bundle" --out "$work/quiet.wav" --param 14=100 2>&1 >"$work/quiet.out") || fail "plain render failed"
[ -z "$err" ] || fail "a plain render wrote to stderr: $err"
grep -qE "^the rack emitted [0-9]+ MIDI events \([0-9]+ note off, [0-9]+ note on\)" "$work/quiet.out" || fail "no count of emitted MIDI: $(head -3 "$work/quiet.out")"
[ "$(grep -c '^emitted ' "$work/quiet.out")" -eq 8 ] || fail "more than the first few emitted events by default"
err=$("$tool" render --bundle "$bundle" --out "$work/quiet.wav" --param 14=100 --verbose 2>&1 >"$work/verbose.out") || fail "verbose render failed"
grep -q "SET ACTIVE 1" <<<"$err" || fail "--verbose showed no log: $err"
[ "$(grep -c '^emitted ' "$work/verbose.out")" -gt 8 ] || fail "--verbose did not print every emitted event"
expect_error 2 "takes a number from 1 to 8192, not '0'" --block 0
expect_error 2 "takes a number from 0 to 100, not '150'" --param 3=150
expect_error 1 "cannot open MIDI file '$work': it is a folder" --midi "$work" --out "$work/x.wav"

# Outputs are complete or absent: a failed run leaves nothing it made.
leftovers() { find "$1" -mindepth 1 -maxdepth 1 | sort; }
mkdir -p "$work/out" "$work/out/parts-AudioOutput3.wav"
expect_error 1 "it is a folder" --class "Ostrel 16ch" --out "$work/out/parts.wav"
[ "$(leftovers "$work/out")" = "$work/out/parts-AudioOutput3.wav" ] || fail "a failed eight-bus render left files: $(leftovers "$work/out")"
rmdir "$work/out/parts-AudioOutput3.wav"
expect_error 1 "the folder '$work/none/' does not exist" --out "$work/out/late.wav" --state-out "$work/none/state.bin"
expect_error 1 "the folder '$work/none/' does not exist" --out "$work/out/late.wav" --plot "$work/none/plot.png"
[ -z "$(leftovers "$work/out")" ] || fail "an unwritable --state-out or --plot left files: $(leftovers "$work/out")"
# A full disk (a 1 MiB file system, where root may make one).
mkdir -p "$work/small"
if mount -t tmpfs -o size=1m tmpfs "$work/small" 2>/dev/null; then
  expect_error 1 "no space left on device" --out "$work/small/demo.wav"
  files=$(leftovers "$work/small")
  umount "$work/small"
  [ -z "$files" ] || fail "a render onto a full disk left files: $files"
else
  echo "full-disk case skipped: cannot mount a small file system here"
fi

echo "ostrel-host render ok"
