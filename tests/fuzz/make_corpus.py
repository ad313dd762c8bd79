#!/usr/bin/env python3
"""States whose parts overlap or repeat, which must be refused or read within
memory and time proportional to their size, and seeds for the state fuzzer.

  make_corpus.py FOLDER            seeds: valid saved states (length + keyed
                                   archive) and small hostile ones
  make_corpus.py --hostile FOLDER  the hostile shapes at sizes where repeated
                                   or quadratic reading shows (about 1 MB)"""
import os
import plistlib
import struct
import sys

UID = plistlib.UID
DICT_CLASS = {"$classname": "NSDictionary", "$classes": ["NSDictionary", "NSObject"]}
ARRAY_CLASS = {"$classname": "NSArray", "$classes": ["NSArray", "NSObject"]}


def state(archive_bytes):
    return struct.pack("<I", len(archive_bytes)) + archive_bytes


def archive(objects):
    return state(plistlib.dumps({"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": UID(1)},
                                 "$objects": objects}, fmt=plistlib.FMT_BINARY))


def overlapping_offsets(count):
    """`count` offset-table entries that all name one array of `count` references."""
    body = b"\xaf\x11" + struct.pack(">H", count) + bytes(count)  # an array of `count` one-byte references to object 0
    table_at = 8 + len(body)
    trailer = bytes(6) + bytes([1, 1]) + struct.pack(">QQQ", count, 0, table_at)
    return state(b"bplist00" + body + bytes([8]) * count + trailer)


def holding(items, first_item, count):
    """$objects for a state {"list": [the `count` objects from UID `first_item`]}, then `items`."""
    root = {"NS.keys": [UID(2)], "NS.objects": [UID(3)], "$class": UID(4)}
    array = {"NS.objects": [UID(first_item + i) for i in range(count)], "$class": UID(5)}
    return ["$null", root, "list", array, DICT_CLASS, ARRAY_CLASS] + items


def junk(keys):
    """Keys a reader looks past: written first, as plistlib sorts keys."""
    return {f"!{i}": i for i in range(keys)}


def one_record_many_uids(uids, keys):
    """A valid archive: a list of `uids` UIDs, each its own $objects entry,
    all naming one (empty) dictionary record of `keys` more keys."""
    record = dict(junk(keys), **{"NS.keys": [], "NS.objects": [], "$class": UID(4)})
    # plistlib writes an object held several times once: the entries share one record.
    return archive(holding([record] * uids, 6, uids))


def many_objects_one_class(objects, class_keys):
    """A valid archive: a list of `objects` dictionaries naming one class record of `class_keys` more keys."""
    big_class = dict(DICT_CLASS, **junk(class_keys))
    records = [{"NS.keys": [], "NS.objects": [], "$class": UID(6 + objects)} for _ in range(objects)]
    return archive(holding(records + [big_class], 6, objects))


def hostile(scale):
    return {
        "overlapping-offsets": overlapping_offsets(min(32768, 4096 * scale)),
        "one-record-many-uids": one_record_many_uids(2000 * scale, 1000 * scale),
        "many-objects-one-class": many_objects_one_class(1000 * scale, 1000 * scale),
    }


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main(folder):
    seeds = {
        "empty": archive(["$null", {"NS.keys": [], "NS.objects": [], "$class": UID(2)}, DICT_CLASS]),
        "params": archive(["$null", {"NS.keys": [UID(2), UID(3)], "NS.objects": [UID(4), UID(5)], "$class": UID(6)},
                           "p3", "preset", 25.5, "warm pad", DICT_CLASS]),
        "nested": archive(["$null", {"NS.keys": [UID(2), UID(3)], "NS.objects": [UID(4), UID(5)], "$class": UID(8)},
                           "list", "data", {"NS.objects": [UID(6), UID(7)], "$class": UID(9)}, b"\x00\x01\x02",
                           -3, True, DICT_CLASS, ARRAY_CLASS]),
    }
    # What the user did while the unit was away, after the archive: a program, then a value.
    seeds["params-edits"] = seeds["params"] + b"OEDT" + struct.pack("<I", 2) + struct.pack("<Id", 4000, 2.0) + struct.pack("<Id", 1, 0.9)
    seeds.update({name + "-archive": data[4:] for name, data in seeds.items()})
    seeds.update({"hostile-" + name: data for name, data in hostile(1).items()})
    write(folder, seeds)


if __name__ == "__main__":
    if sys.argv[1] == "--hostile":
        write(sys.argv[2], hostile(20))
    else:
        main(sys.argv[1])
