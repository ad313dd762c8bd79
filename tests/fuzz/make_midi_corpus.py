#!/usr/bin/env python3
"""Seed Standard MIDI Files for the MIDI fuzzer."""
import os
import struct
import sys


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(events, end=True):
    body = b"".join(vlq(delta) + data for delta, data in events)
    if end:
        body += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(tracks, division=480, fmt=1, count=None):
    count = len(tracks) if count is None else count
    return b"MThd" + struct.pack(">IHHH", 6, fmt, count, division) + b"".join(tracks)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    tempo = track([(0, b"\xff\x51\x03\x09\x27\xc0"), (0, b"\xff\x58\x04\x03\x02\x18\x08")])
    notes = track([(0, b"\x90\x3c\x64"), (480, b"\x80\x3c\x00"), (0, b"\x91\x40\x50"), (240, b"\xb1\x07\x64"),
                   (240, b"\xe1\x00\x40"), (0, b"\xd1\x30"), (480, b"\x81\x40\x00")])
    running = track([(0, b"\x90\x3c\x64"), (120, b"\x3e\x64"), (120, b"\x3c\x00"), (120, b"\x3e\x00")])
    # Numbers at and past what the format allows: the longest delta, one
    # byte too long, and event lengths far past the file.
    longest = track([(0, b"\x90\x3c\x64"), (0x0FFFFFFF, b"\x80\x3c\x00"), (0x0FFFFFFF, b"\x90\x3e\x64")])
    too_long = track([(1 << 28, b"\x90\x3c\x64")])
    huge_meta = track([(0, b"\xff\x01" + vlq(0x0FFFFFFF) + b"text")], end=False)
    huge_sysex = track([(0, b"\xf0" + vlq(0x0FFFFFFF) + b"\x01\xf7")], end=False)
    seeds = {"two-tracks.mid": smf([tempo, notes]), "running-status.mid": smf([running], fmt=0),
             "one-track.mid": smf([notes], fmt=0), "longest-deltas.mid": smf([tempo, longest]),
             "five-byte-delta.mid": smf([too_long], fmt=0), "huge-meta-length.mid": smf([huge_meta], fmt=0),
             "huge-sysex-length.mid": smf([huge_sysex], fmt=0)}
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
