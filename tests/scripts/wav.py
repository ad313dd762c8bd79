"""Reads the 32-bit float WAV files this project's tools and Ardour write."""
import struct


def read_float_wav(path):
    """(format fields, samples interleaved) of a 32-bit float WAV file."""
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    i, fmt, body = 12, None, None
    while i < len(data):
        cid, size = data[i:i + 4], struct.unpack("<I", data[i + 4:i + 8])[0]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[i + 8:i + 24])
        if cid == b"data":
            body = data[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
    assert fmt and fmt[0] == 3 and fmt[5] == 32, fmt
    return fmt, struct.unpack("<%df" % (len(body) // 4), body)
