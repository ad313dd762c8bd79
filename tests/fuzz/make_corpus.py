#!/usr/bin/env python3
"""Seed states for the state fuzzer: valid saved states (length + keyed archive)."""
import os
import plistlib
import struct
import sys

UID = plistlib.UID


def dictionary(pairs, dict_class=3):
    return pairs


def archive(objects):
    data = plistlib.dumps({"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": UID(1)},
                           "$objects": objects}, fmt=plistlib.FMT_BINARY)
    return struct.pack("<I", len(data)) + data


def main(folder):
    os.makedirs(folder, exist_ok=True)
    dict_class = {"$classname": "NSDictionary", "$classes": ["NSDictionary", "NSObject"]}
    array_class = {"$classname": "NSArray", "$classes": ["NSArray", "NSObject"]}
    seeds = {
        "empty": archive(["$null", {"NS.keys": [], "NS.objects": [], "$class": UID(2)}, dict_class]),
        "params": archive(["$null", {"NS.keys": [UID(2), UID(3)], "NS.objects": [UID(4), UID(5)], "$class": UID(6)},
                           "p3", "preset", 25.5, "warm pad", dict_class]),
        "nested": archive(["$null", {"NS.keys": [UID(2), UID(3)], "NS.objects": [UID(4), UID(5)], "$class": UID(8)},
                           "list", "data", {"NS.objects": [UID(6), UID(7)], "$class": UID(9)}, b"\x00\x01\x02",
                           -3, True, dict_class, array_class]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        with open(os.path.join(folder, name + "-archive"), "wb") as f:
            f.write(data[4:])


if __name__ == "__main__":
    main(sys.argv[1])
