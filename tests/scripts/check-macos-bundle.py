#!/usr/bin/python3
"""Checks the cross-built macOS bundle: both architectures, only the three
entry points exported, Info.plist and PkgInfo as hosts expect them, every
framework symbol bound to its framework, and the bridge compiled from the
very files the Linux build compiles.

usage: check-macos-bundle.py BUILD_MACOS_DIR LINUX_BUILD_DIR"""
import json
import os
import plistlib
import re
import subprocess
import sys

BRIDGE = ("factory", "processor", "parameters", "audiounit", "editor")
EXPORTS = {"_GetPluginFactory", "_bundleEntry", "_bundleExit"}
# Framework symbols (and the platform layer's own) must never be left to the loader.
FRAMEWORK = re.compile(r"^(_OBJC_CLASS_\$_|_OBJC_METACLASS_\$_|_NS|_CF|_kCF|_AU|_AV|_Audio|_kAudio|__ZN8platform|__ZTVN8platform|__ZTIN8platform)")

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def tool(name):
    for candidate in (name, name + "-14"):
        for folder in os.environ.get("PATH", "/usr/bin").split(":"):
            path = os.path.join(folder, candidate)
            if os.access(path, os.X_OK):
                return path
    sys.exit(f"check-macos-bundle: {name} not found")


def main():
    out, linux = sys.argv[1], sys.argv[2]
    bundle = os.path.join(out, "Ostrel.vst3", "Contents")
    binary = os.path.join(bundle, "MacOS", "Ostrel")
    lipo, nm, objdump = tool("llvm-lipo"), tool("llvm-nm"), tool("llvm-objdump")

    archs = set(run(lipo, "-archs", binary).split())
    if archs != {"arm64", "x86_64"}:
        fail(f"architectures {sorted(archs)}, want arm64 and x86_64")
    for arch in sorted(archs):
        exported = {line.split()[-1] for line in run(nm, f"--arch={arch}", "-gU", binary).splitlines() if line.strip()}
        if exported != EXPORTS:
            fail(f"{arch}: exports {sorted(exported)}, want {sorted(EXPORTS)}")
        binds = run(objdump, "--macho", "--bind", "--lazy-bind", "--weak-bind", f"--arch={arch}", binary)
        to_loader, bound = set(), {}
        for line in binds.splitlines():
            fields = line.split()
            if len(fields) < 2 or not fields[-1].startswith("_"):
                continue
            symbol, dylib = fields[-1], fields[-2]
            if dylib == "flat-namespace":
                to_loader.add(symbol)
            else:
                bound.setdefault(dylib, set()).add(symbol)
        leaked = sorted(s for s in to_loader if FRAMEWORK.match(s))
        if leaked:
            fail(f"{arch}: framework or platform symbols left to the loader: {leaked}")
        print(f"{arch}: exports {sorted(exported)}; bound: "
              + ", ".join(f"{d} {len(s)}" for d, s in sorted(bound.items()))
              + f"; left to the loader (C and C++ runtime): {len(to_loader)}")
        if os.environ.get("VERBOSE"):
            print("  " + " ".join(sorted(to_loader)))

    with open(os.path.join(bundle, "Info.plist"), "rb") as f:
        info = plistlib.load(f)
    want = {"CFBundleExecutable": "Ostrel", "CFBundlePackageType": "BNDL", "CFBundleVersion": "0.80.0.1",
            "LSMinimumSystemVersion": "11.0"}
    for key, value in want.items():
        if info.get(key) != value:
            fail(f"Info.plist {key} is {info.get(key)!r}, want {value!r}")
    for key in ("CFBundleIdentifier", "CFBundleSignature"):
        if not info.get(key):
            fail(f"Info.plist has no {key}")
    with open(os.path.join(bundle, "PkgInfo"), "rb") as f:
        if f.read() != b"BNDL????":
            fail("PkgInfo is not BNDL????")

    def compiled_sources(database):
        with open(database) as f:
            entries = json.load(f)
        return {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in entries}

    root = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    in_bridge = lambda path: os.path.relpath(path, root).split(os.sep)[0] in BRIDGE
    mac = compiled_sources(os.path.join(out, "compile_commands.json"))
    lin = compiled_sources(os.path.join(linux, "compile_commands.json"))
    mac_bridge, lin_bridge = {p for p in mac if in_bridge(p)}, {p for p in lin if in_bridge(p)}
    if mac_bridge != lin_bridge:
        fail(f"bridge files differ: macOS only {sorted(mac_bridge - lin_bridge)}, Linux only {sorted(lin_bridge - mac_bridge)}")
    names = {os.path.splitext(os.path.basename(p))[0] for p in lin_bridge}
    copies = sorted(p for p in mac - mac_bridge if os.path.splitext(os.path.basename(p))[0] in names
                    and os.path.relpath(p, root).split(os.sep)[0] not in ("platform", "sdk"))
    for dirpath, _, files in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        if rel.split(os.sep)[0] in BRIDGE or rel.startswith(".git") or rel.startswith("build"):
            continue
        for name in files:
            if name.endswith((".mm", ".m")) and os.path.splitext(name)[0] in names:
                copies.append(os.path.join(rel, name))
    if copies:
        fail(f"macOS copies of bridge files: {copies}")
    print(f"bridge: the same {len(mac_bridge)} files on both systems")

    if failures:
        sys.exit(f"macOS bundle check: {len(failures)} failure(s)")
    print("macOS bundle check: ok")


main()
