#!/usr/bin/python3
"""The render command's MIDI reader against mido, an independent one.

  midi-against-mido.py MIDI_EVENTS FOLDER

Reads the real files in FOLDER/corpus and edge cases made here. Where mido
reads a file, every channel message must come out the same, in the same
order, within one sample at 48 kHz; where mido refuses one, so must we. A
few files mido reads but cannot time (independent sequences, time code,
a zero tempo) are refused on purpose, with the reason named.
"""
import glob
import os
import struct
import subprocess
import sys
import tempfile

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz"))
from make_midi_corpus import smf, track, vlq  # noqa: E402

SAMPLE = 1 / 48000


def tempo(bpm):
    return b"\xff\x51\x03" + struct.pack(">I", round(60e6 / bpm))[1:]


def meta(kind, data):
    return bytes([0xFF, kind]) + vlq(len(data)) + data


NOTES = [(0, b"\x90\x3c\x64"), (480, b"\x80\x3c\x00"), (0, b"\x91\x40\x50"), (240, b"\xb1\x07\x64"),
         (240, b"\xe1\x00\x40"), (0, b"\xd1\x30"), (480, b"\x81\x40\x00")]


def edge_cases():
    """name -> (bytes, what we refuse it for, or None to play it as mido does)"""
    text = meta(0x01, b"x" * 200)
    cases = {
        "type0": (smf([track([(0, tempo(100))] + NOTES)], fmt=0), None),
        "type1-tempo-map": (smf([track([(0, tempo(90)), (700, tempo(150)), (500, tempo(61.5)),
                                        (0, b"\xff\x58\x04\x03\x02\x18\x08"), (1000, tempo(200))]),
                                 track(NOTES * 4)]), None),
        "tempo-in-a-later-track": (smf([track([]), track(NOTES), track([(600, tempo(180))])]), None),
        "division-96": (smf([track(NOTES)], division=96), None),
        "running-status": (smf([track([(0, b"\x90\x3c\x64"), (120, b"\x3e\x64"), (120, b"\x3c\x00"), (0, b"\x3e\x00")])],
                               fmt=0), None),
        "running-status-across-meta": (smf([track([(0, b"\x90\x3c\x64"), (100, text), (20, b"\x3c\x00"),
                                                   (0, meta(0x03, b"name")), (240, b"\x40\x70"), (240, b"\x40\x00")])],
                                           fmt=0), None),
        "long-text-meta": (smf([track([(0, meta(0x01, b"dance " * 40)), (10, b"\x90\x45\x60"), (470, b"\x80\x45\x40")])],
                               fmt=0), None),
        "very-long-meta": (smf([track([(0, meta(0x7F, bytes(20000))), (960, b"\x90\x45\x60"), (480, b"\x80\x45\x40")])],
                               fmt=0), None),
        "long-sysex": (smf([track([(0, b"\xf0" + vlq(301) + bytes(300) + b"\xf7"), (10, b"\x90\x30\x60"),
                                   (10, b"\xf7" + vlq(3) + b"\x01\x02\xf7"), (100, b"\x80\x30\x00")])], fmt=0), None),
        "no-end-of-track": (smf([track(NOTES, end=False)], fmt=0), None),
        "events-after-end-of-track": (smf([track([(0, b"\x90\x3c\x64"), (10, b"\xff\x2f\x00"),
                                                  (480, b"\x80\x3c\x00")], end=False)], fmt=0), None),
        "system-common-in-a-track": (smf([track([(0, b"\x90\x3c\x64"), (10, b"\xf2\x10\x20"), (10, b"\xf8"),
                                                 (100, b"\x80\x3c\x00")])], fmt=0), None),
        "long-deltas": (smf([track([(0, b"\x90\x3c\x64"), (0x0FFFFFFF, b"\x80\x3c\x00")])], fmt=0, division=0x7FFF), None),
        "two-type0-tracks": (smf([track(NOTES), track(NOTES[2:])], fmt=0), None),
        "extra-chunk-after-the-tracks": (smf([track(NOTES)], fmt=0) + b"XFIH" + struct.pack(">I", 2) + b"ab", None),
        "format-2": (smf([track(NOTES), track(NOTES)], fmt=2), "format 2"),
        "smpte-division": (smf([track(NOTES)], division=0xE728), "SMPTE"),
        "zero-tempo": (smf([track([(0, b"\xff\x51\x03\x00\x00\x00")] + NOTES)], fmt=0), "tempo of zero"),
        "a-song-of-77-hours": (smf([track([(0, b"\x90\x3c\x64"), (0x0FFFFFFF, b"\x80\x3c\x00")])], fmt=0),
                               "songs of more than 24 hours"),
        "five-byte-delta": (smf([track([(0, b"\x90\x3c\x64"), (1 << 28, b"\x80\x3c\x00")])], fmt=0),
                            "a variable-length number longer than 4 bytes in track 1"),
        "eight-byte-delta": (smf([track([(1 << 55, b"\x90\x3c\x64"), (1, b"\x80\x3c\x00")])], fmt=0),
                             "a variable-length number longer than 4 bytes in track 1"),
        # Refused by both.
        "running-status-first": (smf([track([(0, b"\x3c\x64")])], fmt=0), None),
        "cut-short": (smf([track(NOTES)], fmt=0)[:40], None),
        "track-count-too-high": (smf([track(NOTES)], count=2), None),
        "data-byte-above-127": (smf([track([(0, b"\x90\x3c\x94")])], fmt=0), None),
        "undefined-status": (smf([track([(0, b"\xf4")])], fmt=0), None),
        "short-tempo": (smf([track([(0, b"\xff\x51\x02\x07\xa1")] + NOTES)], fmt=0), None),
        "bad-key-signature": (smf([track([(0, b"\xff\x59\x02\x09\x00")] + NOTES)], fmt=0), None),
        "not-midi": (b"RIFF\x00\x00\x00\x04WAVE", None),
        "other-chunk-first": (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"XFIH" + struct.pack(">I", 0) + track(NOTES),
                              None),
    }
    return cases


def ours(tool, path):
    result = subprocess.run([tool, path], capture_output=True, text=True)
    if result.returncode == 1 and result.stdout.startswith("refused: "):
        return None, result.stdout.strip()
    assert result.returncode == 0, f"{path}: midi_events failed: {result.stderr}"
    events = []
    for line in result.stdout.splitlines():
        seconds, *data = line.split()
        events.append((float(seconds), bytes(int(b, 16) for b in data)))
    return events, None


def theirs(path):
    try:
        events, now = [], 0.0
        for message in mido.MidiFile(path):
            now += message.time
            if not message.is_meta and message.bytes()[0] < 0xF0:
                events.append((now, bytes(message.bytes())))
        return events, None
    except Exception as error:  # mido refuses with many kinds of error
        return None, f"{type(error).__name__}: {error}"


def compare(tool, path, refused_for=None):
    name = os.path.basename(path)
    mine, my_refusal = ours(tool, path)
    if refused_for:
        assert my_refusal and refused_for in my_refusal, f"{name}: expected a refusal naming '{refused_for}', got {my_refusal or 'a reading'}"
        return f"{name}: refused ({refused_for})"
    reference, mido_refusal = theirs(path)
    if mido_refusal:
        assert my_refusal, f"{name}: mido refuses it ({mido_refusal}) but we read it"
        return f"{name}: refused by both"
    assert not my_refusal, f"{name}: mido reads it, we refuse it: {my_refusal}"
    assert len(mine) == len(reference), f"{name}: {len(mine)} channel messages, mido {len(reference)}"
    worst = 0.0
    for i, ((t1, b1), (t2, b2)) in enumerate(zip(mine, reference)):
        assert b1 == b2, f"{name}: message {i} is {b1.hex()}, mido {b2.hex()}"
        worst = max(worst, abs(t1 - t2))
        assert abs(t1 - t2) <= SAMPLE, f"{name}: message {i} at {t1:.6f} s, mido {t2:.6f} s"
    notes = sum(1 for _, b in mine if b[0] & 0xE0 == 0x80)
    return f"{name}: {notes} note events as mido times them (largest difference {worst * 1e9:.0f} ns)"


def main(tool, folder):
    lines = []
    corpus = sorted(glob.glob(os.path.join(folder, "corpus", "*.mid")))
    assert corpus, "no real files in the corpus"
    for path in corpus:
        lines.append(compare(tool, path))
    with tempfile.TemporaryDirectory() as work:
        for name, (data, refused_for) in edge_cases().items():
            path = os.path.join(work, name + ".mid")
            with open(path, "wb") as f:
                f.write(data)
            lines.append(compare(tool, path, refused_for))
    print("\n".join(lines))
    print(f"{len(corpus)} real files and {len(edge_cases())} edge cases agree with mido {mido.__version__}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
