#!/usr/bin/python3
"""Checks the cross-built macOS bundle and the host tool beside it: both
architectures, only the module's three entry points exported, Info.plist and PkgInfo as hosts expect them,
moduleinfo.json listing the factory's classes, Objective-C class names unique to the build, every
symbol bound to a named library (none left to the loader) and the runtime
stubs listing exactly what is bound to them, the load commands a Mac needs
(libSystem, libc++, CoreAudioKit, macOS 11, a code signature in each slice),
the ad hoc signatures of the bundle (its resources sealed) and of the tool,
the editor's waiting indicator given the spinner's style (setStyle:, AppKit's default being a bar),
which the verifier must also find broken in a bundle changed since signing, the
audio thread's code free of messages, retains, allocations, locks and
dispatch, the static analyzer quiet over the macOS implementation, and the
bridge compiled from the very files the Linux build compiles.

usage: check-macos-bundle.py BUILD_MACOS_DIR LINUX_BUILD_DIR"""
import json
import os
import plistlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import macos_stubs  # noqa: E402

BRIDGE = ("factory", "processor", "parameters", "audiounit", "editor")
EXPORTS = {"_GetPluginFactory", "_bundleEntry", "_bundleExit"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def tool(name):
    for candidate in (name + "-19", name, name + "-14"):
        for folder in os.environ.get("PATH", "/usr/bin").split(":"):
            path = os.path.join(folder, candidate)
            if os.access(path, os.X_OK):
                return path
    sys.exit(f"check-macos-bundle: {name} not found")

RUNTIMES = ("/usr/lib/libSystem.B.dylib", "/usr/lib/libc++.1.dylib")
MODULE_LOADS = RUNTIMES + ("/System/Library/Frameworks/CoreAudioKit.framework/Versions/A/CoreAudioKit",)
TOOL_LOADS = RUNTIMES + ("/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation",
                         "/System/Library/Frameworks/AudioToolbox.framework/Versions/A/AudioToolbox")


def check_load_commands(objdump, binary, arch, wanted):
    text = run(objdump, "--macho", "--private-headers", f"--arch={arch}", binary)
    commands, current = [], None
    for line in text.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[0] == "cmd":
            current = {"cmd": fields[1]}
            commands.append(current)
        elif current is not None and len(fields) >= 2 and fields[0] in ("name", "minos"):
            current[fields[0]] = fields[1]
    loads = {c.get("name") for c in commands if c["cmd"] == "LC_LOAD_DYLIB"}
    for name in wanted:
        if name not in loads:
            fail(f"{arch}: {os.path.basename(binary)}: no LC_LOAD_DYLIB of {name}")
    minos = [c.get("minos") for c in commands if c["cmd"] == "LC_BUILD_VERSION"]
    if minos != ["11.0"]:
        fail(f"{arch}: {os.path.basename(binary)}: minimum macOS {minos}, want 11.0")
    signed = any(c["cmd"] == "LC_CODE_SIGNATURE" for c in commands)
    if not signed:
        fail(f"{arch}: {os.path.basename(binary)}: no LC_CODE_SIGNATURE (the link needs -adhoc_codesign)")
    print(f"{arch}: {os.path.basename(binary)} loads "
          + ", ".join(os.path.basename(w).split(".")[0] for w in wanted)
          + f"; macOS {minos[0] if minos else '?'}" + ("; signed" if signed else ""))


def check_objc_image_info(objdump, binary, arch):
    """One Objective-C image-info record, as Apple's linker writes it (older
    lld kept one per object file)."""
    text = run(objdump, "--macho", "--section-headers", f"--arch={arch}", binary)
    sizes = [int(line.split()[2], 16) for line in text.splitlines() if "__objc_imageinfo" in line]
    if sizes != [8]:
        fail(f"{arch}: __objc_imageinfo sections of {sizes} bytes, want one of 8")


def objc_class_names(objdump, binary, arch):
    """The names the Objective-C runtime registers the module's own classes under."""
    text = run(objdump, "--macho", "--objc-meta-data", f"--arch={arch}", binary)
    return {m.group(1) for m in re.finditer(r"^\s+name 0x[0-9a-f]+ (Ostrel\w*)$", text, re.M)}


def check_objc_class_names(objdump, binary):
    """Each build's classes carry a suffix of its own, the same in both
    slices: two builds in one host would otherwise share classes."""
    suffixes = set()
    for arch in ("arm64", "x86_64"):
        names = objc_class_names(objdump, binary, arch)
        bases = set()
        for name in sorted(names):
            m = re.fullmatch(r"(Ostrel\w+?)_([0-9a-f]{12})", name)
            if not m:
                fail(f"{arch}: Objective-C class {name} has no build suffix")
                continue
            bases.add(m.group(1))
            suffixes.add(m.group(2))
        if bases != {"OstrelPlatformFlippedView", "OstrelPlatformKeyValueObserver"}:
            fail(f"{arch}: Objective-C classes {sorted(names)}")
    if len(suffixes) != 1:
        fail(f"Objective-C class suffixes {sorted(suffixes)}, want one for the build")
    else:
        print(f"Objective-C classes: suffixed _{suffixes.pop()} in both slices")


def objc_messages(objdump, binary, arch):
    """The selectors the module's code sends (its __objc_methname strings)."""
    text = run(objdump, "--macho", "--section=__TEXT,__objc_methname", f"--arch={arch}", binary)
    return {line.split(None, 1)[1].strip() for line in text.splitlines() if re.match(r"^[0-9a-f]{8,16}\s+\S", line)}


def check_progress_style(objdump, binary, arch):
    """The editor's waiting indicator is given its style: AppKit's default
    is a bar, and only setStyle: makes it the spinner."""
    sent = objc_messages(objdump, binary, arch)
    missing = {"setStyle:", "setIndeterminate:", "startAnimation:"} - sent
    if missing:
        fail(f"{arch}: the module never sends {sorted(missing)}: the waiting indicator keeps AppKit's default bar")


def check_module_info(bundle, linux):
    """moduleinfo.json in Resources, the factory's classes as the Linux
    build of the same factory writes them."""
    path = os.path.join(bundle, "Resources", "moduleinfo.json")
    try:
        with open(path, "rb") as f:
            mine = f.read()
        with open(os.path.join(linux, "Ostrel.vst3", "Contents", "Resources", "moduleinfo.json"), "rb") as f:
            factory = f.read()
    except OSError as e:
        fail(f"moduleinfo.json: {e}")
        return
    names = [c["Name"] for c in json.loads(mine)["Classes"]]
    if mine != factory:
        fail("moduleinfo.json is not what the factory lists (the Linux build's)")
    elif names != ["Ostrel", "Ostrel FX", "Ostrel 16ch", "Ostrel FX 16ch"]:
        fail(f"moduleinfo.json lists {names}")
    else:
        print(f"moduleinfo.json: the factory's {len(names)} classes")


def verify_signature(path, *args):
    result = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "macos_codesign.py"), "verify", path, *args],
                            capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines(), result.stderr.splitlines()


def check_signatures(lipo, out, bundle, host_tool):
    """Both images signed ad hoc as a Mac verifies them; and the verifier
    sees a bundle changed since signing."""
    for image, args in ((bundle, ()), (host_tool, ("--identifier", "ostrel-host"))):
        code, verified, faults = verify_signature(image, *args)
        for line in verified:
            print(f"signature of {os.path.basename(image)}: {line}")
        for line in faults if code else ():
            fail(f"signature of {os.path.basename(image)}: {line}")

    def in_x86_64(change):
        def breaks(copy):
            binary, thin = os.path.join(copy, "Contents", "MacOS", "Ostrel"), copy + ".x86_64"
            run(lipo, binary, "-thin", "x86_64", "-output", thin)
            change(thin)
            run(lipo, binary, "-replace", "x86_64", thin, "-output", binary)
        return breaks

    def flip_page_5(thin):
        with open(thin, "r+b") as f:
            f.seek(5 * 4096 + 1)
            byte = f.read(1)[0]
            f.seek(5 * 4096 + 1)
            f.write(bytes([byte ^ 1]))

    def add_resource(copy):
        os.makedirs(os.path.join(copy, "Contents", "Resources"), exist_ok=True)
        with open(os.path.join(copy, "Contents", "Resources", "added.txt"), "w") as f:
            f.write("after signing\n")

    broken = (
        ("a byte of x86_64 code changed", in_x86_64(flip_page_5), "x86_64: page 5 changed since signing"),
        ("the x86_64 slice as linked", in_x86_64(lambda thin: shutil.copy(os.path.join(out, "x86_64", "Ostrel"), thin)),
         "x86_64: only the linker's signature"),
        ("a resource added after signing", add_resource, "Resources/added.txt: not sealed"),
    )
    missed = 0
    with tempfile.TemporaryDirectory() as scratch:
        for n, (what, breaks, wanted) in enumerate(broken):
            copy = os.path.join(scratch, str(n), "Ostrel.vst3")
            shutil.copytree(bundle, copy, symlinks=True)
            breaks(copy)
            code, _, faults = verify_signature(copy)
            if code == 0 or wanted not in faults:
                missed += 1
                fail(f"signature: with {what}, the verifier finds {faults} (exit {code}), want {wanted!r}")
    print(f"signature: the verifier finds {len(broken) - missed} of {len(broken)} changes made after signing")


def sdk_root(out):
    with open(os.path.join(out, "arm64", "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("OSTREL_MACOS_SDK:"):
                return line.split("=", 1)[1].strip()
    return ""


def check_stubs(out, arch, bound):
    """The kept runtime stubs list exactly what the module and the tool bind
    to them (when the build used them rather than the SDK root's own)."""
    if os.path.exists(os.path.join(sdk_root(out), "usr", "lib", "libSystem.tbd")):
        return
    for name, info in macos_stubs.LIBRARIES.items():
        listed = macos_stubs.read_tbd(os.path.join(ROOT, "platform", "macos", "stubs", info["file"]))[arch]
        used = bound.get(name, set()) | macos_stubs.LINKER[name]
        if listed != used:
            fail(f"{arch}: {info['file']} lists {sorted(listed - used)} unused and lacks {sorted(used - listed)}"
                 " (scripts/make-macos-stubs writes it anew)")


# The code the audio thread runs: the bridge's process call, the platform's
# render-time blocks (the std::function invokers wrapping the unit's blocks),
# the pull-input block handed to the unit, and the host blocks the unit calls
# while it renders; then every function of the module these call directly,
# and every closure of a block type they call through (a std::function or a
# stack block is an indirect call the disassembly cannot resolve).
AUDIO_ENTRY = re.compile(
    r"^(__ZNSt3__110__function6__funcIZN8platform(19platformRenderBlock|30platformScheduleParameterBlock"
    r"|30platformScheduleMIDIEventBlock).*EclE.*"
    r"|____ZN8platform12_GLOBAL__N_110callRender.*_block_invoke"
    r"|____ZN8platform(25nativeTransportStateBlock|25nativeMusicalContextBlock|26nativeMIDIOutputEventBlock).*_block_invoke"
    r"|__ZN8platform12_GLOBAL__N_1(10callRender|21callScheduleParameter|16callScheduleMIDI)E.*"
    r"|__ZN5tavok25OstrelVST3BridgeProcessor7processERN9Steinberg3Vst11ProcessDataE)$")
FORBIDDEN = re.compile(
    r"^(_objc_|_object_|_Block_|__Block_|_malloc|_calloc|_realloc|_free$|_valloc|_posix_memalign|__Znw|__Zna|__Zdl|__Zda"
    r"|_pthread_|_os_unfair_lock|_dispatch_|_NSLog|_CF|__ZNSt3__1(5mutex|15recursive_mutex|18condition_variable))")
CALL = re.compile(r"\s(bl|b|callq|jmp|jmpq)\s+0x([0-9a-f]+)(?:\s*(?:;|##)\s*(symbol stub for: (\S+)|(\S+)))?")


def disassembly(objdump, binary, arch):
    """Each function's calls: name -> list of (target address, stub symbol or None)."""
    text = run(objdump, "--macho", "-d", "--no-show-raw-insn", f"--arch={arch}", binary)
    functions, addresses, current = {}, {}, None
    for line in text.splitlines():
        if line.endswith(":") and not line.startswith((" ", "\t")) and not line.startswith(binary):
            current = line[:-1]
            functions[current] = []
            continue
        if current is None:
            continue
        address = re.match(r"^\s*([0-9a-f]+):", line)
        if address and current not in addresses:
            addresses[current] = int(address.group(1), 16)
        call = CALL.search(line)
        if call:
            functions[current].append((int(call.group(2), 16), call.group(4)))
    return functions, {a: n for n, a in addresses.items()}


def demangled(names):
    """Mach-O symbol -> its demangled C++ name (the Mach-O underscore dropped)."""
    names = list(names)
    text = subprocess.run([tool("llvm-cxxfilt")], input="\n".join(n[1:] for n in names), check=True,
                          capture_output=True, text=True).stdout
    return dict(zip(names, text.splitlines()))


def template_arguments(text, start):
    """The top-level arguments of the template list opening at text[start] ('<')."""
    depth, args, current = 0, [], ""
    for c in text[start:]:
        if c in "<(":
            depth += 1
            if depth == 1 and c == "<":
                continue
        elif c in ">)":
            depth -= 1
            if depth == 0:
                args.append(current.strip())
                return args
        elif c == "," and depth == 1:
            args.append(current.strip())
            current = ""
            continue
        current += c
    return args


def block_signatures(name):
    """The signatures of the platform blocks named in a demangled name."""
    found = set()
    for match in re.finditer(r"platform::(Stack)?Block<", name):
        args = template_arguments(name, match.end() - 1)
        if args:
            found.add(args[0])
    return found


def closure_signature(name):
    """A std::function invoker's or a stack block invoker's signature, else None."""
    prefix = "std::__1::__function::__func<"
    if name.startswith(prefix) and ">::operator()(" in name:
        args = template_arguments(name, len(prefix) - 1)
        return args[-1] if len(args) == 3 else None
    match = re.match(r"platform::StackBlock<", name)
    if match and "::__invoke(" in name:
        return template_arguments(name, match.end() - 1)[0]
    return None


def check_audio_thread_code(objdump, binary, arch):
    functions, by_address = disassembly(objdump, binary, arch)
    entries = [n for n in functions if AUDIO_ENTRY.match(n)]
    # The process call, three invokers, the pull-input block and the three host blocks, at least.
    if len(entries) < 8:
        fail(f"{arch}: found {len(entries)} audio-thread entry points, want at least 8: {entries}")
    names = demangled(functions)
    closures = {n: closure_signature(names[n]) for n in functions}
    seen, todo, bad, signatures = set(), list(entries), [], set()
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        # A closure the audio thread calls, or a block type it names: every closure of that type.
        fresh = (block_signatures(names.get(name, "")) | ({closures[name]} if closures.get(name) else set())) - signatures
        if fresh:
            signatures |= fresh
            todo += [n for n, signature in closures.items() if signature in fresh]
        for target, stub in functions.get(name, []):
            if stub:
                if FORBIDDEN.match(stub):
                    bad.append(f"{name} calls {stub}")
            elif target in by_address:
                todo.append(by_address[target])
    for line in bad:
        fail(f"{arch}: audio thread: {line}")
    # The scan sees calls: the render block's copy (made at wiring) allocates.
    clones = [n for n in functions if n.startswith("__ZNKSt3__110__function6__funcIZN8platform19platformRenderBlock")
              and n.endswith("7__cloneEv")]
    if not any(stub and FORBIDDEN.match(stub) for n in clones for _, stub in functions[n]):
        fail(f"{arch}: the disassembly scan saw no allocation in the render block's copy: it sees nothing")
    # ... and through closures: the bridge's own host blocks and pull-input block.
    bridge = [n for n in seen if names.get(n, "").startswith("std::__1::__function::__func<tavok::")
              or ("StackBlock" in names.get(n, "") and "tavok::" in names.get(n, ""))]
    if len(bridge) < 4:
        fail(f"{arch}: the scan reached {len(bridge)} of the bridge's render-time closures, want at least 4: {bridge}")
    print(f"{arch}: audio thread: {len(seen)} functions from {len(entries)} entry points "
          f"({len(bridge)} bridge closures through {len(signatures)} block types), "
          + (f"{len(bad)} forbidden calls" if bad else "no forbidden call"))


def check_analyzer(out):
    """clang's static analyzer over the macOS implementation, with the build's
    own flags (ARC included); a finding fails."""
    with open(os.path.join(out, "arm64", "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if os.path.relpath(e["file"], ROOT).startswith(os.path.join("platform", "macos"))]
    if not entries:
        fail("analyzer: no macOS implementation files in the compile commands")
        return
    findings = 0
    with tempfile.TemporaryDirectory() as scratch:
        for entry in entries:
            args = shlex.split(entry["command"])
            kept, skip = [], False
            for arg in args:
                if skip:
                    skip = False
                    continue
                if arg in ("-o", "-MF", "-MT", "-MQ"):
                    skip = True
                    continue
                if arg in ("-c", "-MD", "-MMD") or arg == entry["file"]:
                    continue
                kept.append(arg)
            command = kept + ["--analyze", "-Xclang", "-analyzer-output=text", "-o", os.path.join(scratch, "report"),
                              entry["file"]]
            result = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
            warnings = [l for l in result.stderr.splitlines() if "warning:" in l or "error:" in l]
            if result.returncode != 0 or warnings:
                findings += 1
                fail(f"analyzer: {os.path.relpath(entry['file'], ROOT)}:\n" + result.stderr.strip())
    print(f"analyzer: {len(entries)} files of platform/macos, {'no findings' if not findings else str(findings) + ' with findings'}")



def main():
    out, linux = sys.argv[1], sys.argv[2]
    bundle = os.path.join(out, "Ostrel.vst3", "Contents")
    binary = os.path.join(bundle, "MacOS", "Ostrel")
    host_tool = os.path.join(out, "ostrel-host")
    lipo, nm, objdump = tool("llvm-lipo"), tool("llvm-nm"), tool("llvm-objdump")

    for image in (binary, host_tool):
        archs = set(run(lipo, "-archs", image).split())
        if archs != {"arm64", "x86_64"}:
            fail(f"{os.path.basename(image)}: architectures {sorted(archs)}, want arm64 and x86_64")
    for arch in ("arm64", "x86_64"):
        exported = {line.split()[-1] for line in run(nm, f"--arch={arch}", "-gU", binary).splitlines() if line.strip()}
        if exported != EXPORTS:
            fail(f"{arch}: exports {sorted(exported)}, want {sorted(EXPORTS)}")
        bound_by_both = {}
        for image, loads in ((binary, MODULE_LOADS), (host_tool, TOOL_LOADS)):
            bound = macos_stubs.binds(objdump, image, arch)
            to_loader = bound.pop("flat-namespace", set())
            if to_loader:
                fail(f"{arch}: {os.path.basename(image)}: symbols left to the loader: {sorted(to_loader)}")
            print(f"{arch}: {os.path.basename(image)} bound: " + ", ".join(f"{d} {len(s)}" for d, s in sorted(bound.items())))
            for library, symbols in bound.items():
                bound_by_both.setdefault(library, set()).update(symbols)
            check_load_commands(objdump, image, arch, loads)
        print(f"{arch}: module exports {sorted(exported)}")
        check_objc_image_info(objdump, binary, arch)
        check_progress_style(objdump, binary, arch)
        check_stubs(out, arch, bound_by_both)
        check_audio_thread_code(objdump, binary, arch)

    with open(os.path.join(bundle, "Info.plist"), "rb") as f:
        info = plistlib.load(f)
    want = {"CFBundleExecutable": "Ostrel", "CFBundlePackageType": "BNDL", "CFBundleVersion": "0.80.0",
            "LSMinimumSystemVersion": "11.0", "CFBundleDevelopmentRegion": "en"}
    for key, value in want.items():
        if info.get(key) != value:
            fail(f"Info.plist {key} is {info.get(key)!r}, want {value!r}")
    for key in ("CFBundleIdentifier", "CFBundleSignature"):
        if not info.get(key):
            fail(f"Info.plist has no {key}")
    with open(os.path.join(bundle, "PkgInfo"), "rb") as f:
        if f.read() != b"BNDL????":
            fail("PkgInfo is not BNDL????")
    check_module_info(bundle, linux)
    check_objc_class_names(objdump, binary)
    check_signatures(lipo, out, os.path.dirname(bundle), host_tool)

    def compiled_sources(database):
        with open(database) as f:
            entries = json.load(f)
        return {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in entries}

    root = ROOT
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

    check_analyzer(out)

    if failures:
        sys.exit(f"macOS bundle check: {len(failures)} failure(s)")
    print("macOS bundle check: ok")


main()
