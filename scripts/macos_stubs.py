"""The link stubs (.tbd) the macOS cross-build binds the C and C++ runtimes
with: which library each runtime symbol lives in, and the stubs' text.

On macOS, libSystem.B.dylib re-exports the C library, libm, pthreads,
libdispatch, the blocks runtime and libunwind; libc++.1.dylib re-exports
libc++abi (the C++ ABI: exceptions, RTTI, guards, operator new and delete).
`__cxa_atexit` and `__cxa_finalize` belong to the C library, not the ABI
library (libc++abi's export lists do not name them)."""
import re

LIBRARIES = {
    "libSystem": {"install_name": "/usr/lib/libSystem.B.dylib", "current": "1292", "file": "libSystem.tbd"},
    "libc++": {"install_name": "/usr/lib/libc++.1.dylib", "current": "902.1", "file": "libc++.tbd"},
}
ARCHS = ("arm64", "x86_64")
# The images bound with the stubs, in each architecture's build folder.
BINARIES = ("Ostrel", "tools/ostrel-host")
# What the linker itself binds in every image with lazy bindings (libdyld's).
LINKER = {"libSystem": {"dyld_stub_binder"}, "libc++": set()}
_C_LIBRARY_CXA = {"___cxa_atexit", "___cxa_finalize", "___cxa_thread_atexit"}
_CXX = re.compile(r"^(__Z|___cxa_|___dynamic_cast$|___gxx_personality_v0$)")


def library_of(symbol):
    if symbol in _C_LIBRARY_CXA:
        return "libSystem"
    return "libc++" if _CXX.match(symbol) else "libSystem"


def tbd_text(library, symbols_by_arch):
    """A text-based stub (TAPI v4) exporting exactly the given symbols per architecture."""
    info = LIBRARIES[library]
    targets = lambda archs: "[ " + ", ".join(f"{a}-macos" for a in archs) + " ]"
    symbols_by_arch = {a: set(symbols_by_arch[a]) | LINKER[library] for a in ARCHS}
    every = set.intersection(*(set(symbols_by_arch[a]) for a in ARCHS))
    groups = [(ARCHS, every)] + [((a,), set(symbols_by_arch[a]) - every) for a in ARCHS]
    lines = ["--- !tapi-tbd", "tbd-version:     4", f"targets:         {targets(ARCHS)}",
             f"install-name:    '{info['install_name']}'", f"current-version: {info['current']}",
             "compatibility-version: 1", "exports:"]
    for archs, symbols in groups:
        if not symbols:
            continue
        lines.append(f"  - targets:         {targets(archs)}")
        lines.append("    symbols:         [ " + ",\n                       ".join(sorted(symbols)) + " ]")
    lines.append("...")
    # The linker knows a stub by its first line: the note comes after it.
    lines.insert(1, "# Written by scripts/make-macos-stubs from the module's own undefined symbols.")
    return "\n".join(lines) + "\n"


def read_tbd(path):
    """The symbols a stub written by tbd_text exports, per architecture."""
    with open(path) as f:
        text = f.read()
    exported = {a: set() for a in ARCHS}
    for block in re.finditer(r"- targets:\s*\[([^\]]*)\]\s*symbols:\s*\[([^\]]*)\]", text):
        archs = [t.strip().split("-")[0] for t in block.group(1).split(",")]
        symbols = {s.strip() for s in block.group(2).split(",") if s.strip()}
        for arch in archs:
            exported[arch] |= symbols
    return exported


def binds(objdump, binary, arch):
    """The symbols a Mach-O slice binds, by the library named for each
    ("flat-namespace" for those left to the loader)."""
    import subprocess
    text = subprocess.run([objdump, "--macho", "--bind", "--lazy-bind", "--weak-bind", f"--arch={arch}", binary],
                          check=True, capture_output=True, text=True).stdout
    bound = {}
    for line in text.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[-1].startswith("_"):
            # Weak bindings name no library: the loader coalesces them by name.
            library = "weak" if fields[-2].isdigit() else fields[-2]
            bound.setdefault(library, set()).add(fields[-1])
    return bound
