#!/usr/bin/env bash
# The plug-in in a real host: Ardour 7, headless (ardour7-lua, Dummy backend).
# A MIDI track with "Ostrel" plays A4; an audio track with "Ostrel FX" changes a
# tone; a rack parameter set in Ardour survives saving and reopening, in its
# value and in the sound; the state Ardour stored is the one the module wrote;
# Ardour lists the effect's factory presets, and choosing one changes the
# sound and the saved state.
# The tracks' outputs are recorded in real time.
set -euo pipefail
bundle="$1"
here="$(cd "$(dirname "$0")/.." && pwd)"
for tool in /usr/lib/ardour7/ardour-vst3-scanner ardour7-lua; do
  command -v "$tool" >/dev/null || { echo "Ardour 7 is not installed ($tool): run scripts/setup --tests"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts"
cp -r "$bundle" "$HOME/.vst3/Ostrel.vst3"
cp "$here/ardour/note_source.lua" "$here/ardour/tone_source.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
# Headless Ardour takes plugins from its scan cache only, which trusts a cache dated after the module.
sleep 1.1
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/Ostrel.vst3" > "$work/scan.log" 2>&1 \
  || { cat "$work/scan.log"; exit 1; }

session="$work/session"
run() {
  if ! timeout 180 ardour7-lua "$here/ardour/$1" "$session" > "$work/$1.log" 2>&1; then
    grep -v -E '^[0-9]{4}-[0-9]{2}-[0-9]{2} ' "$work/$1.log" | tail -40
    echo "ardour7-lua $1 failed"; exit 1
  fi
  grep -E '^(cutoff|preset|last preset|Error)' "$work/$1.log" || true
}
run create.lua > "$work/create.out"
cp "$session/ostrel.ardour" "$work/created.ardour"
run reopen.lua > "$work/reopen.out"
cat "$work/create.out" "$work/reopen.out"

python3 - "$session" "$work/create.out" "$work/reopen.out" "$here/scripts" "$work/created.ardour" <<'PY'
import glob, json, math, re, subprocess, sys

session, created, reopened, scripts, created_session = sys.argv[1:6]
sys.path.insert(0, scripts)
from wav import read_float_wav

def wav(path):
    return read_float_wav(path)[1]

def take(name, number):
    files = sorted(glob.glob(f"{session}/interchange/*/audiofiles/Take{number}_{name}*L.wav"))
    assert files, f"no recording Take{number} of {name}"
    return wav(files[0])

def first_sound(x):
    return next(i for i, v in enumerate(x) if abs(v) > 0.01)

def pitch(x):
    start = first_sound(x) + 4800
    seg = x[start:start + 8192]
    r = [sum(seg[i] * seg[i + lag] for i in range(len(seg) - 1000)) for lag in range(1000)]
    peak = max(r[24:960])
    lag = next(l for l in range(25, 959) if r[l] > 0.9 * peak and r[l] >= r[l - 1] and r[l] >= r[l + 1])
    a, b, c = r[lag - 1], r[lag], r[lag + 1]
    return 48000 / (lag + 0.5 * (a - c) / (a - 2 * b + c))

def centroid(x):
    # Mean absolute first difference over mean absolute value: a brightness measure.
    start = first_sound(x)
    seg = x[start:start + 48000]
    return sum(abs(seg[i + 1] - seg[i]) for i in range(len(seg) - 1)) / max(1e-9, sum(abs(v) for v in seg))

def rms(x):
    return math.sqrt(sum(v * v for v in x) / len(x))

synth = take("take-synth", 1)
f0 = pitch(synth)
assert abs(f0 - 440) < 440 * 0.01, f"the instrument plays {f0:.1f} Hz, not 440 Hz"
print(f"Ardour: Ostrel plays A4 at {f0:.1f} Hz")

tone, fx = take("take-tone", 1), take("take-fx", 1)
n = min(len(tone), len(fx))
assert rms(tone[:n]) > 0.2 and rms(fx[:n]) > 0.01, "tone or effect silent"
difference = math.sqrt(sum((tone[i] - fx[i]) ** 2 for i in range(n)) / n) / rms(tone[:n])
# At its defaults the effect is gentle (no drive, unity gain): its filter and echoes still change the tone.
assert difference > 0.04, f"the effect left the tone as it was ({difference:.3f})"
print(f"Ardour: Ostrel FX changes the tone (relative difference {difference:.2f})")

values = [float(re.search(r"cutoff\s+(\S+)", open(p).read()).group(1)) for p in (created, reopened)]
assert all(abs(v - 0.15) < 1e-3 for v in values), values
again = take("take-synth", 2)
before, after = centroid(synth), centroid(again)
assert abs(before - after) < 0.15 * before, f"the reopened session sounds different ({before:.4f} vs {after:.4f})"
assert abs(pitch(again) - 440) < 4.4
print(f"Ardour: the cutoff reads {values[1]:.3f} after reopening and the sound matches ({before:.4f} vs {after:.4f})")

# The state in the session file: Ardour's VST 3 preset container around our
# component state; beside it, the parameter values Ardour keeps.
from ardour_state import plugins

def saved(path, route="synth"):
    _, state, ports = plugins(path)[route]
    open(f"{session}/component-state.bplist", "wb").write(state[4:])
    decoded = subprocess.run([sys.executable, f"{scripts}/archive_tool.py", "decode", f"{session}/component-state.bplist"],
                             capture_output=True, text=True, check=True).stdout
    return json.loads(decoded), ports

for path, when in ((created_session, "after instantiation"), (glob.glob(f"{session}/*.ardour")[0], "after reopening")):
    rack_state, ports = saved(path)
    assert rack_state["version"] == 1 and rack_state["component"] == "auge", rack_state
    assert abs(rack_state["parameters"][2] - 15.0) < 0.1, rack_state["parameters"][:4]
    # The values Ardour keeps for the 32 rack parameters are the rack's own;
    # beside them it keeps the bypass, off.
    assert sorted(ports) == list(range(1, 33)) + [4001], sorted(ports)
    assert ports[4001] == 0, ports[4001]
    wrong = [(i, ports[i], rack_state["parameters"][i - 1]) for i in ports
             if i <= 32 and abs(ports[i] * 100 - rack_state["parameters"][i - 1]) > 0.01]
    assert not wrong, f"{when}, Ardour keeps values the rack does not have (id, Ardour, rack): {wrong}"
    print(f"Ardour {when}: the stored component state is the module's (the rack's cutoff 15), "
          "and Ardour's 32 parameter values equal the rack's")

# The effect's factory presets: Ardour lists them, and choosing one changes
# the sound and what the session keeps.
# Factory programs (not user presets), numbered as the module lists them.
listed = re.findall(r"^preset (.+) VST3-P:[0-9A-F]+:(\d+) false$", open(created).read(), re.M)
assert listed == [("Init", "0000"), ("Slapback", "0001"), ("Long Echo", "0002"), ("Dark Drive", "0003")], listed
listed = [name for name, _ in listed]
assert re.search(r"^last preset\s+Dark Drive$", open(reopened).read(), re.M), "Ardour forgot the chosen preset"
for path, number, drive in ((created_session, 3, 60.0), (glob.glob(f"{session}/*.ardour")[0], 0, 0.0)):
    fx_state, _ = saved(path, "fx")
    assert fx_state.get("preset") == number and abs(fx_state["parameters"][2] - drive) < 0.01, \
        (fx_state.get("preset"), fx_state["parameters"][:7])
driven, plain = take("take-fx", 1), take("take-fx", 2)
n = min(len(driven), len(plain))
change = math.sqrt(sum((driven[i] - plain[i]) ** 2 for i in range(n)) / n) / rms(plain[:n])
assert change > 0.2, f"Dark Drive and Init sound alike ({change:.3f})"
print(f"Ardour: lists the effect's presets {listed}; Dark Drive then Init change the sound "
      f"(relative difference {change:.2f}) and the saved state (preset 3, drive 60, then preset 0)")
PY
