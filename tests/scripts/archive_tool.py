#!/usr/bin/env python3
"""An independent reading and writing of keyed archives, with Python's plistlib.

  archive_tool.py decode FILE   check the keyed-archive layout and print the
                                root object as canonical JSON
  archive_tool.py describe FILE as decode, with each container's class and
                                UID ({"$class", "$uid", "items" or "entries"})
  archive_tool.py write FILE    write a keyed archive as another archiver
                                would (mutable classes, shared objects)
  archive_tool.py write-fidelity FILE
                                values only a faithful reader keeps: integers
                                past 2^63, -0.0, mutable containers, shared ones
"""
import json
import plistlib
import sys


def decode(path, describe=False):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"bplist00", "not a binary property list"
    archive = plistlib.loads(data)
    assert archive["$archiver"] == "NSKeyedArchiver", archive.get("$archiver")
    assert archive["$version"] == 100000, archive.get("$version")
    objects = archive["$objects"]
    assert objects[0] == "$null"
    root = archive["$top"]["root"]
    assert isinstance(root, plistlib.UID)

    def value(uid):
        obj = objects[uid.data]
        if isinstance(obj, dict):
            cls = objects[obj["$class"].data]
            name = cls["$classname"]
            assert name in cls["$classes"] and cls["$classes"][-1] == "NSObject", cls
            if name in ("NSDictionary", "NSMutableDictionary"):
                keys = [value(k) for k in obj["NS.keys"]]
                entries = {k: value(v) for k, v in zip(keys, obj["NS.objects"])}
                return {"$class": name, "$uid": uid.data, "entries": entries} if describe else entries
            if name in ("NSArray", "NSMutableArray"):
                items = [value(v) for v in obj["NS.objects"]]
                return {"$class": name, "$uid": uid.data, "items": items} if describe else items
            raise AssertionError("unexpected class " + name)
        if isinstance(obj, bytes):
            return {"$data": obj.hex()}
        return obj

    print(json.dumps(value(root), sort_keys=True, separators=(",", ":")))


def write(path):
    UID = plistlib.UID
    objects = [
        "$null",
        {"NS.keys": [UID(2), UID(3), UID(4), UID(5)], "NS.objects": [UID(6), UID(7), UID(8), UID(9)], "$class": UID(12)},
        "name", "level", "tags", "inner",
        "rack", 73, {"NS.objects": [UID(6), UID(10)], "$class": UID(13)},
        {"NS.keys": [UID(2)], "NS.objects": [UID(11)], "$class": UID(12)},
        "pad", {"NS.string": "mutable text", "$class": UID(14)},
        {"$classname": "NSMutableDictionary", "$classes": ["NSMutableDictionary", "NSDictionary", "NSObject"]},
        {"$classname": "NSMutableArray", "$classes": ["NSMutableArray", "NSArray", "NSObject"]},
        {"$classname": "NSMutableString", "$classes": ["NSMutableString", "NSString", "NSObject"]},
    ]
    archive = {"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": UID(1)}, "$objects": objects}
    with open(path, "wb") as f:
        plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)


def write_fidelity(path):
    UID = plistlib.UID
    objects = [
        "$null",
        {"NS.keys": [UID(2), UID(3), UID(4), UID(5), UID(6)],
         "NS.objects": [UID(7), UID(8), UID(9), UID(10), UID(10)], "$class": UID(12)},
        "huge", "top", "zero", "first", "again",
        2 ** 64 - 1, 2 ** 63, -0.0,
        {"NS.objects": [UID(11)], "$class": UID(13)},
        -(2 ** 63),
        {"$classname": "NSMutableDictionary", "$classes": ["NSMutableDictionary", "NSDictionary", "NSObject"]},
        {"$classname": "NSMutableArray", "$classes": ["NSMutableArray", "NSArray", "NSObject"]},
    ]
    archive = {"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": UID(1)}, "$objects": objects}
    with open(path, "wb") as f:
        plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)


def write_bad(folder):
    """Keyed archives that are well-formed property lists but must be refused."""
    UID = plistlib.UID
    dict_class = {"$classname": "NSDictionary", "$classes": ["NSDictionary", "NSObject"]}
    array_class = {"$classname": "NSArray", "$classes": ["NSArray", "NSObject"]}

    def archive(objects, root=1, archiver="NSKeyedArchiver"):
        return {"$version": 100000, "$archiver": archiver, "$top": {"root": UID(root)}, "$objects": objects}

    # One 64 KiB string that 20 000 dictionaries take as their key.
    expansion = ["$null", {"NS.objects": [UID(i + 4) for i in range(20000)], "$class": UID(3)}, "k" * 65536, array_class]
    expansion += [{"NS.keys": [UID(2)], "NS.objects": [UID(2)], "$class": UID(20004)} for _ in range(20000)]
    expansion.append(dict_class)

    nested = ["$null"]
    for i in range(200):
        nested.append({"NS.objects": [UID(i + 2)] if i < 199 else [], "$class": UID(201)})
    nested.append(array_class)
    cases = {
        "expansion": archive(expansion),
        "cycle": archive(["$null", {"NS.keys": [UID(2)], "NS.objects": [UID(1)], "$class": UID(3)}, "self", dict_class]),
        "class": archive(["$null", {"NS.relative": "file:///etc/passwd", "$class": UID(2)},
                          {"$classname": "NSURL", "$classes": ["NSURL", "NSObject"]}]),
        "range": archive(["$null", {"NS.keys": [UID(2)], "NS.objects": [UID(40)], "$class": UID(3)}, "k", dict_class]),
        "root-range": archive(["$null", "x"], root=9),
        "deep": archive(nested),
        "not-keyed": archive(["$null", "x"], archiver="Other"),
        "key-kind": archive(["$null", {"NS.keys": [UID(2)], "NS.objects": [UID(2)], "$class": UID(3)}, 5, dict_class]),
        "counts": archive(["$null", {"NS.keys": [UID(2), UID(2)], "NS.objects": [UID(2)], "$class": UID(3)}, "k", dict_class]),
        "date": archive(["$null", {"NS.keys": [UID(2)], "NS.objects": [UID(3)], "$class": UID(4)}, "k",
                         __import__("datetime").datetime(2020, 1, 1), dict_class]),
    }
    for name, value in cases.items():
        with open(folder + "/" + name + ".bplist", "wb") as f:
            plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)


if __name__ == "__main__":
    {"decode": decode, "describe": lambda path: decode(path, describe=True), "write": write,
     "write-fidelity": write_fidelity, "write-bad": write_bad}[sys.argv[1]](sys.argv[2])
