#!/usr/bin/env python3
"""A latency the rack reports is one Ardour compensates (Ardour 7, headless).

One bus makes clicks and feeds two more: one passes them on dry, one through
"Ostrel FX" with a look-ahead of 5 ms in its state (240 samples at 48 kHz:
its output lags by that). Both go into the master bus, dry left and the
effect right, and a track records the master. Ardour delays what arrives
early at a bus by what the plug-ins report, so in the recording every click
on the right is at the sample of the one on the left, within a few samples
(the effect's filter, open as it is, may move a click's peak by a sample or
two). A fourth bus has the effect's "Long Echo" preset: its echoes go on
after the clicks stop, and a track records them.

usage: ardour-latency.py BUNDLE"""
import glob
import os
import plistlib
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ardour_host import ardour, install
from ardour_state import plugins, with_component_state
from wav import read_float_wav

LOOK_AHEAD_MS = 5.0
LOOK_AHEAD_SAMPLES = 240


def with_look_ahead(state):
    """The component state with "lookAhead" added to the rack's state dictionary."""
    archive = plistlib.loads(state[4:])
    objects = archive["$objects"]
    root = objects[archive["$top"]["root"].data]
    objects += ["lookAhead", LOOK_AHEAD_MS]
    root["NS.keys"].append(plistlib.UID(len(objects) - 2))
    root["NS.objects"].append(plistlib.UID(len(objects) - 1))
    data = plistlib.dumps(archive, fmt=plistlib.FMT_BINARY)
    return struct.pack("<I", len(data)) + data


def clicks(samples):
    """The sample of each click's peak."""
    found, i = [], 0
    while i < len(samples):
        if abs(samples[i]) > 0.05:
            window = samples[i:i + 100]
            found.append(i + max(range(len(window)), key=lambda k: abs(window[k])))
            i += 6000
        else:
            i += 1
    return found


def take(session, name, side):
    files = sorted(glob.glob(f"{session}/interchange/*/audiofiles/Take*_{name}*{side}.wav"))
    assert files, f"no recording of {name}: " + str(glob.glob(f"{session}/interchange/*/audiofiles/*"))
    return read_float_wav(files[0])[1]


def main():
    bundle = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        install(bundle, work)
        session = os.path.join(work, "session")
        ardour("latency_create.lua", session)
        session_file = os.path.join(session, "latency.ardour")
        _, state, _ = plugins(session_file)["wet"]
        with_component_state(session_file, "wet", with_look_ahead(state))
        out = ardour("latency_record.lua", session)
        dry, wet = clicks(take(session, "take-master", "L")), clicks(take(session, "take-master", "R"))
        echo = take(session, "take-echo", "L")
        assert len(dry) == 8 and len(wet) == len(dry), (len(dry), len(wet))
        offsets = sorted({w - d for d, w in zip(dry, wet)})
        assert all(abs(o) <= 3 for o in offsets), f"the effect's clicks land {offsets} samples from the dry ones"
        # The echoes go on after the last click, into the recording, fading.
        def peak(from_s, to_s):
            return max([0.0] + [abs(v) for v in echo[dry[-1] + int(from_s * 48000):dry[-1] + int(to_s * 48000)]])
        first, later = peak(0.1, 1.0), peak(1.1, 2.0)
        assert len(echo) > dry[-1] + 2 * 48000, "the echo recording ends too soon"
        assert first > 0.02 and 0.005 < later < first, f"no fading echoes after the clicks: peaks {first:.4f}, {later:.4f}"
        reported = [line.split()[1] for line in out.splitlines() if line.split()[:1] == ["latency"]]
        assert reported == [str(LOOK_AHEAD_SAMPLES)] * 2, f"Ardour sees a latency of {reported}, not {LOOK_AHEAD_SAMPLES}"
        print(f"Ardour compensates the rack's {LOOK_AHEAD_SAMPLES}-sample look-ahead: {len(dry)} clicks, "
              f"the effect's within {max(abs(o) for o in offsets)} samples of the dry ones; "
              f"the echoes after the last click reach the recording (peaks {first:.3f}, then {later:.3f})")


if __name__ == "__main__":
    main()
