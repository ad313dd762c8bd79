#!/usr/bin/python3
"""Finds what macOS's bash 3.2 (/bin/bash) does not run the way bash 5 does,
in scripts a Mac runs:
  - bash 4 and later constructs (associative arrays, declare -g, namerefs,
    mapfile, case modification, ${a@Q} and the other transformations,
    [[ -v ]], |&, ;;&, coproc, wait -n, &>>, the newer shopt options);
  - negative subscripts (${a[-1]}, a[-1]=x) and negative substring lengths
    (${s:0:-1}), errors in 3.2;
  - an array that may be empty (ever assigned "()" or a command's words)
    expanded as "${a[@]}" or ${a[*]}, in a script under set -u: 3.2 calls
    it unbound and stops; ${a[@]+"${a[@]}"} is the form it takes.
Prints FILE:LINE: WHAT for each, and exits 1 if there is any.

usage: bash32_scan.py SCRIPT..."""
import re
import sys

BASH4 = re.compile(r"declare -[A-Za-z]*[Ag]|local -n|declare -n|mapfile|readarray|\$\{[A-Za-z_]+(,,|\^\^|,|\^)\}|\$\{[A-Za-z_]\w*@[QEPAaKkUuL]\}"
                   r"|\[\[ +-v |&>>|\|&|;;&|coproc|wait -n|shopt -s +(globstar|lastpipe|autocd|direxpand|checkjobs)")
NEGATIVE = re.compile(r"\$\{[A-Za-z_]\w*\[-[0-9]|\b[A-Za-z_]\w*\[-[0-9]+\]=|\$\{[A-Za-z_]\w*:[^}:]*:-[0-9]")
EMPTY_ABLE = re.compile(r"\b([A-Za-z_]\w*)=\(\s*(\)|\$\()")


def scan(path):
    with open(path) as f:
        lines = f.read().splitlines()
    code = [re.sub(r"(^|\s)#.*$", "", line) for line in lines]
    found = []
    for number, line in enumerate(code, 1):
        if BASH4.search(line):
            found.append((number, "a bash 4 construct"))
        if NEGATIVE.search(line):
            found.append((number, "a negative subscript or substring length"))
    if any(re.match(r"\s*set (-[a-z]*u|.*-o nounset)", line) for line in code):
        arrays = {m.group(1) for line in code for m in EMPTY_ABLE.finditer(line)}
        for number, line in enumerate(code, 1):
            for name in arrays:
                guarded = re.sub(r"\$\{%s\[@\]\+\"\$\{%s\[@\]\}\"\}" % (name, name), "", line)
                if re.search(r"\$\{%s\[[@*]\]\}" % name, guarded):
                    found.append((number, f"\"${{{name}[@]}}\" of an array that may be empty, under set -u"))
    return found


def main():
    faults = 0
    for path in sys.argv[1:]:
        for number, what in scan(path):
            print(f"{path}:{number}: {what}")
            faults += 1
    sys.exit(1 if faults else 0)


main()
