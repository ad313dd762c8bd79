#!/usr/bin/python3
"""Ad hoc code signatures for the cross-built macOS bundle and tool, as
`codesign --sign -` makes them for macOS 11 and later, and their check.

sign seals a bundle's resources in Contents/_CodeSignature/CodeResources
(codesign's default rules for a bundle) and gives every slice of the
executable a signature of its own: a SHA-256 CodeDirectory over its pages,
binding Info.plist, the (empty) requirements and CodeResources, in place of
the linker's or an earlier one. verify checks such a signature without a
Mac (every slice signed, each page, Info.plist, the requirements and every
sealed file as signed, nothing unsealed) and names each fault.

usage: macos_codesign.py sign PATH [--identifier ID]
       macos_codesign.py verify PATH [--identifier ID]
PATH is a bundle (X.vst3), signed by default as its CFBundleIdentifier, or a
lone Mach-O executable, which needs --identifier to be signed."""
import argparse
import hashlib
import os
import plistlib
import re
import struct
import sys
import tempfile
from xml.parsers.expat import ExpatError

FAT_MAGIC = 0xcafebabe
FAT_MAGIC_64 = 0xcafebabf
MH_MAGIC_64 = 0xfeedfacf
MH_EXECUTE = 2
LC_SEGMENT_64 = 0x19
LC_CODE_SIGNATURE = 0x1d
ARCHS = {0x100000c: "arm64", 0x1000007: "x86_64"}
# The kernel's page on each architecture, which segment sizes are rounded to.
VM_PAGE = {"arm64": 0x4000}

# xnu's osfmk/kern/cs_blobs.h; every blob field is big-endian.
CSMAGIC_REQUIREMENTS = 0xfade0c01
CSMAGIC_CODEDIRECTORY = 0xfade0c02
CSMAGIC_EMBEDDED_SIGNATURE = 0xfade0cc0
CSMAGIC_BLOBWRAPPER = 0xfade0b01
CSSLOT_CODEDIRECTORY = 0
CSSLOT_INFOSLOT = 1
CSSLOT_REQUIREMENTS = 2
CSSLOT_RESOURCEDIR = 3
CSSLOT_SIGNATURESLOT = 0x10000
CS_ADHOC = 0x2
CS_LINKER_SIGNED = 0x20000
CS_EXECSEG_MAIN_BINARY = 0x1
CS_SUPPORTSEXECSEG = 0x20400
CS_HASHTYPE_SHA256 = 2
HASH_SIZE = 32
PAGE_SHIFT = 12
PAGE = 1 << PAGE_SHIFT
# magic, length, version, flags, hashOffset, identOffset, nSpecialSlots,
# nCodeSlots, codeLimit; hashSize, hashType, platform, pageSize; spare2,
# scatterOffset, teamOffset, spare3; codeLimit64, execSegBase, execSegLimit,
# execSegFlags: the CodeDirectory up to version 0x20400.
CODE_DIRECTORY = struct.Struct(">9I4B4I4Q")
EMPTY_REQUIREMENTS = struct.pack(">III", CSMAGIC_REQUIREMENTS, 12, 0)
# An ad hoc signature has no CMS signature: codesign writes the wrapper empty.
EMPTY_CMS = struct.pack(">II", CSMAGIC_BLOBWRAPPER, 8)
NO_HASH = bytes(HASH_SIZE)

# codesign's default resource rules for a bundle: `rules` for systems before
# macOS 10.9, `rules2` after (which seals everything but Info.plist and
# PkgInfo, bound in the CodeDirectory, and nested code, sealed by its own
# signature).
RULES = {
    "^Resources/": True,
    r"^Resources/.*\.lproj/": {"optional": True, "weight": 1000.0},
    r"^Resources/.*\.lproj/locversion.plist$": {"omit": True, "weight": 1100.0},
    r"^Resources/Base\.lproj/": {"weight": 1010.0},
    "^version.plist$": True,
}
RULES2 = {
    r".*\.dSYM($|/)": {"weight": 11.0},
    r"^(.*/)?\.DS_Store$": {"omit": True, "weight": 2000.0},
    "^(Frameworks|SharedFrameworks|PlugIns|Plug-ins|XPCServices|Helpers|MacOS|Library/(Automator|Spotlight|LoginItems))/":
        {"nested": True, "weight": 10.0},
    "^.*": True,
    r"^Info\.plist$": {"omit": True, "weight": 20.0},
    "^PkgInfo$": {"omit": True, "weight": 20.0},
    "^Resources/": {"weight": 20.0},
    r"^Resources/.*\.lproj/": {"optional": True, "weight": 1000.0},
    r"^Resources/.*\.lproj/locversion.plist$": {"omit": True, "weight": 1100.0},
    r"^Resources/Base\.lproj/": {"weight": 1010.0},
    "^[^/]+$": {"nested": True, "weight": 10.0},
    r"^embedded\.provisionprofile$": {"weight": 20.0},
    r"^version\.plist$": {"weight": 20.0},
}
# (files key, rules key, digest, files entry from digest and optional flag)
SEALS = (
    ("files", "rules", hashlib.sha1,
     lambda digest, optional: {"hash": digest, "optional": True} if optional else digest),
    ("files2", "rules2", hashlib.sha256,
     lambda digest, optional: {"hash2": digest, **({"optional": True} if optional else {})}),
)


class Refused(Exception):
    pass


def align(value, to):
    return -(-value // to) * to


def sha256(data):
    return hashlib.sha256(data).digest()


class Segment:
    def __init__(self, image, at):
        self.at = at
        self.name = image[at + 8:at + 24].rstrip(b"\0").decode(errors="replace")
        self.vmaddr, self.vmsize, self.fileoff, self.filesize = struct.unpack_from("<4Q", image, at + 24)


class Slice:
    """One architecture's Mach-O image: its segments and code-signature command."""

    def __init__(self, arch, image):
        self.arch, self.image = arch, image
        if len(image) < 32 or struct.unpack_from("<I", image)[0] != MH_MAGIC_64:
            raise Refused(f"{arch}: not a 64-bit Mach-O image")
        self.filetype, ncmds = struct.unpack_from("<II", image, 12)
        self.segments, self.signature, at = {}, None, 32
        for _ in range(ncmds):
            cmd, size = struct.unpack_from("<II", image, at)
            if cmd == LC_SEGMENT_64:
                segment = Segment(image, at)
                self.segments[segment.name] = segment
            elif cmd == LC_CODE_SIGNATURE:
                # (command's offset, dataoff, datasize)
                self.signature = (at,) + struct.unpack_from("<II", image, at + 8)
            at += size

    def layout_fault(self):
        """Why the signature cannot be replaced in place, or None."""
        linkedit = self.segments.get("__LINKEDIT")
        if "__TEXT" not in self.segments or linkedit is None:
            return f"{self.arch}: no __TEXT or __LINKEDIT segment"
        if any(s.vmaddr > linkedit.vmaddr or s.fileoff + s.filesize > linkedit.fileoff + linkedit.filesize
               for s in self.segments.values()):
            return f"{self.arch}: __LINKEDIT is not the last segment"
        _, dataoff, datasize = self.signature
        end = linkedit.fileoff + linkedit.filesize
        if not linkedit.fileoff <= dataoff or not dataoff + datasize == end == len(self.image):
            return f"{self.arch}: the code signature is not at the end of __LINKEDIT and of the file"
        return None

    def signed(self, identifier, special):
        """The image with a new ad hoc signature; special maps slots (1 up to
        the highest bound) to their hashes."""
        if self.signature is None:
            raise Refused(f"{self.arch}: no LC_CODE_SIGNATURE to sign in: the link needs -Wl,-adhoc_codesign"
                          " (a build folder configured without it keeps its cached link flags)")
        fault = self.layout_fault()
        if fault:
            raise Refused(fault)
        command, dataoff, _ = self.signature
        limit = align(dataoff, 16)
        pages = align(limit, PAGE) // PAGE
        ident = identifier.encode() + b"\0"
        nspecial = max(special)
        hash_offset = CODE_DIRECTORY.size + len(ident) + nspecial * HASH_SIZE
        cd_length = hash_offset + pages * HASH_SIZE
        blobs_at = 12 + 3 * 8
        length = blobs_at + cd_length + len(EMPTY_REQUIREMENTS) + len(EMPTY_CMS)
        datasize = align(length, 16)

        # The load commands are hashed as they will be: sized for this signature.
        image = bytearray(self.image[:dataoff]) + bytes(limit - dataoff)
        struct.pack_into("<II", image, command + 8, limit, datasize)
        linkedit = self.segments["__LINKEDIT"]
        filesize = limit + datasize - linkedit.fileoff
        struct.pack_into("<Q", image, linkedit.at + 32, align(filesize, VM_PAGE.get(self.arch, 0x1000)))
        struct.pack_into("<Q", image, linkedit.at + 48, filesize)

        text = self.segments["__TEXT"]
        exec_flags = CS_EXECSEG_MAIN_BINARY if self.filetype == MH_EXECUTE else 0
        slots = b"".join(special.get(n, NO_HASH) for n in range(nspecial, 0, -1))
        slots += b"".join(sha256(image[at:at + PAGE]) for at in range(0, limit, PAGE))
        cd = CODE_DIRECTORY.pack(CSMAGIC_CODEDIRECTORY, cd_length, CS_SUPPORTSEXECSEG, CS_ADHOC, hash_offset,
                                 CODE_DIRECTORY.size, nspecial, pages, limit, HASH_SIZE, CS_HASHTYPE_SHA256, 0,
                                 PAGE_SHIFT, 0, 0, 0, 0, 0, text.fileoff, text.filesize, exec_flags) + ident + slots
        superblob = struct.pack(">III", CSMAGIC_EMBEDDED_SIGNATURE, length, 3)
        at = blobs_at
        for slot, blob in ((CSSLOT_CODEDIRECTORY, cd), (CSSLOT_REQUIREMENTS, EMPTY_REQUIREMENTS),
                           (CSSLOT_SIGNATURESLOT, EMPTY_CMS)):
            superblob += struct.pack(">II", slot, at)
            at += len(blob)
        superblob += cd + EMPTY_REQUIREMENTS + EMPTY_CMS
        return bytes(image) + superblob + bytes(datasize - length)

    def faults(self, identifier, special):
        """What is wrong with the slice's signature, and its count of pages;
        special maps the Info.plist and CodeResources slots, where they must
        be bound, to the hashes they must hold (the requirements slot is
        checked against the signature's own requirements)."""
        arch = self.arch
        if self.signature is None:
            return [f"{arch}: not signed"], 0
        fault = self.layout_fault()
        if fault:
            return [fault], 0
        _, dataoff, datasize = self.signature
        data = self.image[dataoff:dataoff + datasize]
        magic, length, count = struct.unpack_from(">III", data) if len(data) >= 12 else (0, 0, 0)
        if magic != CSMAGIC_EMBEDDED_SIGNATURE or not 12 + 8 * count <= length <= len(data):
            return [f"{arch}: the signature is not an embedded signature SuperBlob"], 0
        blobs = {}
        for i in range(count):
            slot, at = struct.unpack_from(">II", data, 12 + 8 * i)
            size = struct.unpack_from(">I", data, at + 4)[0] if at + 8 <= length else 0
            if size < 8 or at + size > length:
                return [f"{arch}: the signature's blob {slot:#x} is out of bounds"], 0
            blobs[slot] = data[at:at + size]
        cd = blobs.get(CSSLOT_CODEDIRECTORY, b"")
        if len(cd) < CODE_DIRECTORY.size or struct.unpack_from(">I", cd)[0] != CSMAGIC_CODEDIRECTORY:
            return [f"{arch}: no CodeDirectory (version 0x20400 or later)"], 0
        (_, _, version, flags, hash_offset, ident_offset, nspecial, pages, limit, hash_size, hash_type, _, page_shift,
         _, _, _, _, limit64, exec_base, exec_limit, exec_flags) = CODE_DIRECTORY.unpack_from(cd)
        if version < CS_SUPPORTSEXECSEG or hash_type != CS_HASHTYPE_SHA256 or hash_size != HASH_SIZE \
                or page_shift != PAGE_SHIFT:
            return [f"{arch}: CodeDirectory version {version:#x}, hash type {hash_type}, pages of 2^{page_shift}:"
                    " want 0x20400 or later, SHA-256, 4096"], 0
        if hash_offset - nspecial * HASH_SIZE < 0 or hash_offset + pages * HASH_SIZE > len(cd) \
                or cd.find(b"\0", ident_offset) < 0:
            return [f"{arch}: the CodeDirectory's slots or identifier are out of bounds"], 0
        faults = []
        if not flags & CS_ADHOC or flags & ~(CS_ADHOC | CS_LINKER_SIGNED):
            faults.append(f"{arch}: flags {flags:#x}, want ad hoc only")
        if flags & CS_LINKER_SIGNED:
            faults.append(f"{arch}: only the linker's signature")
        signed_as = cd[ident_offset:cd.index(b"\0", ident_offset)].decode(errors="replace")
        if identifier is not None and signed_as != identifier:
            faults.append(f"{arch}: identifier {signed_as!r}, want {identifier!r}")
        text = self.segments["__TEXT"]
        main = CS_EXECSEG_MAIN_BINARY if self.filetype == MH_EXECUTE else 0
        if (exec_base, exec_limit, exec_flags) != (text.fileoff, text.filesize, main):
            faults.append(f"{arch}: executable segment {exec_base:#x}-{exec_limit:#x} flags {exec_flags:#x},"
                          f" want __TEXT {text.fileoff:#x}-{text.filesize:#x} flags {main:#x}")

        if (limit64 or limit) != dataoff or pages != align(dataoff, PAGE) // PAGE:
            faults.append(f"{arch}: the code hashed ends at {limit64 or limit}, not at the signature ({dataoff})")
        changed = [n for n in range(pages)
                   if cd[hash_offset + n * HASH_SIZE:hash_offset + (n + 1) * HASH_SIZE]
                   != sha256(self.image[n * PAGE:min((n + 1) * PAGE, limit)])]
        faults += [f"{arch}: page {n} changed since signing" for n in changed[:3]]
        if len(changed) > 3:
            faults.append(f"{arch}: and {len(changed) - 3} more pages changed since signing")

        def slot(n):
            return cd[hash_offset - n * HASH_SIZE:hash_offset - (n - 1) * HASH_SIZE] if n <= nspecial else NO_HASH

        if CSSLOT_REQUIREMENTS not in blobs or slot(CSSLOT_REQUIREMENTS) == NO_HASH:
            faults.append(f"{arch}: no requirements bound")
        elif slot(CSSLOT_REQUIREMENTS) != sha256(blobs[CSSLOT_REQUIREMENTS]):
            faults.append(f"{arch}: the requirements changed since signing")
        for n, what in ((CSSLOT_INFOSLOT, "Info.plist"), (CSSLOT_RESOURCEDIR, "CodeResources")):
            if n in special and slot(n) == NO_HASH:
                faults.append(f"{arch}: {what} not bound")
            elif n in special and slot(n) != special[n]:
                faults.append(f"{arch}: {what} changed since signing")
        return faults, pages


def slices(data):
    """The file's slices: (cputype, cpusubtype, fat alignment or None, image)."""
    magic = struct.unpack_from(">I", data)[0] if len(data) >= 4 else 0
    if magic == FAT_MAGIC_64:
        raise Refused("a 64-bit fat header (not supported)")
    if magic != FAT_MAGIC:
        if len(data) < 32 or struct.unpack_from("<I", data)[0] != MH_MAGIC_64:
            raise Refused("not a 64-bit Mach-O file")
        return [struct.unpack_from("<ii", data, 4) + (None, data)]
    found = []
    for i in range(struct.unpack_from(">I", data, 4)[0]):
        cputype, cpusubtype, offset, size, alignment = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        found.append((cputype, cpusubtype, alignment, data[offset:offset + size]))
    return found


def joined(parts):
    """A file of the slices: thin as it is, or fat with each slice at its alignment."""
    if parts[0][2] is None:
        return parts[0][3]
    out = bytearray(8 + 20 * len(parts))
    struct.pack_into(">II", out, 0, FAT_MAGIC, len(parts))
    for i, (cputype, cpusubtype, alignment, image) in enumerate(parts):
        offset = align(len(out), 1 << alignment)
        struct.pack_into(">iiIII", out, 8 + 20 * i, cputype, cpusubtype, offset, len(image), alignment)
        out += bytes(offset - len(out)) + image
    return bytes(out)


def arch_name(cputype):
    return ARCHS.get(cputype, f"cputype {cputype:#x}")


def write_replacing(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".sign-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        if os.path.exists(path):
            mode = os.stat(path).st_mode & 0o7777
        else:
            # mkstemp's file is private: a new file gets what the umask leaves.
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def rule_for(path, rules):
    """The heaviest rule matching path (a dict, {} for a plain one), or None."""
    best = None
    for pattern, rule in rules.items():
        if re.search(pattern, path):
            rule = rule if isinstance(rule, dict) else {}
            if best is None or rule.get("weight", 1.0) > best.get("weight", 1.0):
                best = rule
    return best


def bundle_files(contents, executable):
    """Every file of Contents but the main executable and the signature,
    relative to Contents."""
    found = []
    for folder, dirs, files in os.walk(contents):
        rel = os.path.relpath(folder, contents)
        if rel == ".":
            dirs[:] = [d for d in dirs if d != "_CodeSignature"]
        for name in files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            path = name if rel == "." else f"{rel}/{name}".replace(os.sep, "/")
            if path != f"MacOS/{executable}":
                found.append(path)
    return sorted(found)


def seals(contents, executable, rules):
    """The files and files2 entries the rules (RULES and RULES2, or a
    CodeResources file's) make of the bundle as it is."""
    sealed, data = {}, {}
    for files_key, rules_key, digest, entry in SEALS:
        sealed[files_key] = {}
        for path in bundle_files(contents, executable):
            rule = rule_for(path, rules.get(rules_key, {}))
            if rule is None or rule.get("omit"):
                continue
            full = os.path.join(contents, path)
            if os.path.islink(full):
                raise Refused(f"{path}: a symbolic link (not supported)")
            # Where codesign takes files for nested code, each signed on its own.
            if rule.get("nested"):
                raise Refused(f"{path}: in a place for nested code (not supported)")
            if path not in data:
                with open(full, "rb") as f:
                    data[path] = f.read()
            sealed[files_key][path] = entry(digest(data[path]).digest(), bool(rule.get("optional")))
    return sealed


class Bundle:
    def __init__(self, path):
        self.path = path
        self.contents = os.path.join(path, "Contents")
        self.info_path = os.path.join(self.contents, "Info.plist")
        self.resources_path = os.path.join(self.contents, "_CodeSignature", "CodeResources")
        try:
            with open(self.info_path, "rb") as f:
                self.info_bytes = f.read()
            info = plistlib.loads(self.info_bytes)
        except (OSError, ValueError, ExpatError) as e:
            raise Refused(f"{path}: no readable Contents/Info.plist ({e})")
        self.executable = info.get("CFBundleExecutable")
        self.identifier = info.get("CFBundleIdentifier")
        if not self.executable:
            raise Refused(f"{path}: Info.plist names no CFBundleExecutable")
        self.binary = os.path.join(self.contents, "MacOS", self.executable)
        # codesign --strict refuses anything beside Contents: nothing seals it.
        self.unsealed = sorted(set(os.listdir(path)) - {"Contents"})


def signed_binary(path, identifier, special):
    """The file's bytes with every slice signed, and its architectures."""
    with open(path, "rb") as f:
        parts = slices(f.read())
    signed = [(cputype, cpusubtype, alignment, Slice(arch_name(cputype), image).signed(identifier, special))
              for cputype, cpusubtype, alignment, image in parts]
    return joined(signed), [arch_name(p[0]) for p in parts]


def sign(path, identifier):
    if os.path.isdir(path):
        bundle = Bundle(path)
        identifier = identifier or bundle.identifier
        if not identifier:
            raise Refused(f"{path}: Info.plist names no CFBundleIdentifier and no --identifier is given")
        if bundle.unsealed:
            raise Refused(f"{path}: unsealed contents in the bundle root: {', '.join(bundle.unsealed)}")
        # Everything the bundle holds must be in it by now: sealed here, bound below.
        resources = plistlib.dumps(dict(seals(bundle.contents, bundle.executable, {"rules": RULES, "rules2": RULES2}),
                                        rules=RULES, rules2=RULES2))
        binary, archs = signed_binary(bundle.binary, identifier, {
            CSSLOT_INFOSLOT: sha256(bundle.info_bytes), CSSLOT_REQUIREMENTS: sha256(EMPTY_REQUIREMENTS),
            CSSLOT_RESOURCEDIR: sha256(resources)})
        os.makedirs(os.path.dirname(bundle.resources_path), exist_ok=True)
        write_replacing(bundle.resources_path, resources)
        write_replacing(bundle.binary, binary)
    else:
        if not identifier:
            raise Refused(f"{path}: a lone executable needs --identifier")
        binary, archs = signed_binary(path, identifier, {CSSLOT_REQUIREMENTS: sha256(EMPTY_REQUIREMENTS)})
        write_replacing(path, binary)
    print(f"macos_codesign: signed {path} ({', '.join(archs)}) as {identifier}")


def resource_faults(bundle):
    """The bundle's files against what its CodeResources seals."""
    try:
        with open(bundle.resources_path, "rb") as f:
            resources = f.read()
        recorded = plistlib.loads(resources)
    except (OSError, ValueError, ExpatError):
        return None, ["no readable Contents/_CodeSignature/CodeResources: resources not sealed"]
    faults = [f"unsealed contents in the bundle root: {name}" for name in bundle.unsealed]
    try:
        present = seals(bundle.contents, bundle.executable, recorded)
    except Refused as e:
        return resources, faults + [str(e)]
    for files_key, _, _, _ in SEALS:
        want, have = recorded.get(files_key, {}), present[files_key]
        for path in sorted(set(want) | set(have)):
            optional = isinstance(want.get(path), dict) and want[path].get("optional")
            if path not in have and not optional:
                faults.append(f"{path}: missing")
            elif path not in want:
                faults.append(f"{path}: not sealed")
            elif path in have and have[path] != want[path]:
                faults.append(f"{path}: changed since signing")
    return resources, list(dict.fromkeys(faults))


def verify(path, identifier):
    """Lines for what is right and for what is wrong."""
    ok, faults, special = [], [], {}
    binary = path
    if os.path.isdir(path):
        bundle = Bundle(path)
        identifier = identifier or bundle.identifier
        binary = bundle.binary
        resources, faults = resource_faults(bundle)
        special = {CSSLOT_INFOSLOT: sha256(bundle.info_bytes),
                   CSSLOT_RESOURCEDIR: sha256(resources) if resources is not None else None}
    try:
        with open(binary, "rb") as f:
            parts = slices(f.read())
    except struct.error:
        return ok, faults + [f"{binary}: a malformed Mach-O file"]
    except (OSError, Refused) as e:
        return ok, faults + [f"{binary}: {e}"]
    for cputype, _, _, image in parts:
        try:
            part = Slice(arch_name(cputype), image)
            wrong, pages = part.faults(identifier, special)
        except struct.error:
            wrong = [f"{arch_name(cputype)}: malformed Mach-O image or signature"]
        except Refused as e:
            wrong = [str(e)]
        faults += wrong
        if not wrong:
            ok.append(f"{part.arch}: ad hoc, {pages} pages" + (", Info.plist and resources sealed" if special else ""))
    return ok, faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", choices=("sign", "verify"))
    parser.add_argument("path")
    parser.add_argument("--identifier")
    args = parser.parse_args()
    try:
        if args.command == "sign":
            sign(args.path, args.identifier)
            return
        ok, faults = verify(args.path, args.identifier)
    except Refused as e:
        sys.exit(f"macos_codesign: {e}")
    except struct.error:
        sys.exit(f"macos_codesign: {args.path}: a malformed Mach-O file")
    for line in ok:
        print(line)
    for line in faults:
        print(line, file=sys.stderr)
    if faults:
        sys.exit(1)


main()
