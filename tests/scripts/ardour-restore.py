#!/usr/bin/env python3
"""A project reopens exactly as it was saved, in Ardour 7 (headless, Dummy
backend), whichever comes first: the rack's unit or the state Ardour restores.

One session holds the four classes, each with its own value of rack parameter
1; another holds many instances of "Ostrel". Each is reopened with the units
arriving as the platform delivers them, before the plug-in's first call
(inline), 150 ms after each was asked for (also handed over through the
main queue, as a Mac may), and after the plug-in's waits gave up; with
Ardour's parameter records and from the state blob alone. Every reopened
session is saved again: each instance's component state must be byte for byte
the one saved, and Ardour's read of parameter 1 after that save the saved
value. So must its first read right after loading, where the plug-in's
waits (one budget for all instances) cover the units' delay: units that
come at once, and the four classes' late ones.

usage: ardour-restore.py BUNDLE [REPEATS] [INSTANCES]"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ardour_host import ardour, install
from ardour_state import plugins, without_parameter_records

# Longer than the plug-in waits for its units (the waits of all instances
# share one budget of 1 s).
PAST_THE_WAIT_MS = 3000
ARRIVALS = {"as they come": None, "before": "inline", "during setState": "150",
            "through the main queue, during setState": "main:150",
            "after the wait gave up": str(PAST_THE_WAIT_MS)}


def values(output, word):
    """{route: value} from the script's "word route value" lines (route names may hold spaces)."""
    found = {}
    for line in output.splitlines():
        parts = line.split("\t")
        if parts[0] == word and len(parts) == 3:
            found[parts[1]] = float(parts[2])
    return found


def session_file(folder):
    return os.path.join(folder, "restore.ardour")


def check_reopen(saved_folder, work, label, arrival, blob_only, set_values, first_reads_right):
    folder = os.path.join(work, "reopen")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(saved_folder, folder)
    if blob_only:
        without_parameter_records(session_file(folder))
    wait = "5" if arrival == str(PAST_THE_WAIT_MS) else "1"
    output = ardour("restore_reopen.lua", folder, wait, arrival=arrival)
    first, later = values(output, "first"), values(output, "later")
    saved, resaved = plugins(session_file(saved_folder)), plugins(session_file(folder))
    problems = []
    for route, (name, state, _) in saved.items():
        if resaved[route][1] != state:
            problems.append(f"{route}: the state saved again differs from the one saved")
        if route not in later or abs(later[route] - set_values[route]) > 1e-6:
            problems.append(f"{route}: read {later.get(route)} once the rack was there, saved {set_values[route]}")
        # When the unit comes after the plug-in's waits gave up, Ardour reads
        # the controller's placeholders right after its restore, and hears of
        # the rack's values only at its next call into the plug-in that may
        # call back (above: saving).
        if not first_reads_right:
            continue
        if route not in first or abs(first[route] - set_values[route]) > 1e-6:
            problems.append(f"{route}: first read {first.get(route)}, saved {set_values[route]}")
    where = f"{label}, {'state blob alone' if blob_only else 'with Ardour’s records'}"
    if problems:
        sys.exit(f"reopened with the units arriving {where}:\n  " + "\n  ".join(problems))
    reads = "first reads right" if first_reads_right else "reads right after saving"
    print(f"Ardour reopened {len(saved)} instances, units arriving {where}: states unchanged, {reads}")


def check_gone(saved_folder, work, set_values):
    """The racks' units go away mid-session and come back; the user sets
    another parameter then; saved and reopened, both are there."""
    folder = os.path.join(work, "gone")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(saved_folder, folder)
    # The four classes' first units end 2 s after they came; those asked in their place live.
    gone = ardour("gone_session.lua", folder, "5", ends="2000:4")
    set_second = values(gone, "set2")
    went = gone.count("the rack's audio unit went away; bringing it back")
    output = ardour("restore_reopen.lua", folder, "1")
    later, second = values(output, "later"), values(output, "second")
    problems = [f"{route}: parameter 1 read {later.get(route)}, saved {value}"
                for route, value in set_values.items() if route not in later or abs(later[route] - value) > 1e-6]
    problems += [f"{route}: parameter 2 read {second.get(route)}, set {value} after the rack came back"
                 for route, value in set_second.items() if route not in second or abs(second[route] - value) > 1e-6]
    if went != len(set_values):
        problems.append(f"{went} of {len(set_values)} units went away")
    if len(set_second) != len(set_values):
        problems.append(f"set parameter 2 of {len(set_second)} of {len(set_values)} instances")
    if problems:
        sys.exit("reopened after the racks went away mid-session:\n  " + "\n  ".join(problems))
    print(f"Ardour reopened {len(set_values)} instances whose racks went away mid-session: the state and what was set since")


def main():
    bundle = os.path.abspath(sys.argv[1])
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    instances = sys.argv[3] if len(sys.argv) > 3 else "32"
    with tempfile.TemporaryDirectory() as work:
        install(bundle, work)

        for what, rounds in (("classes", repeats), (instances, 1)):
            saved = os.path.join(work, f"saved-{what}")
            set_values = values(ardour("restore_create.lua", saved, what, retry_host_crash=True), "set")
            assert set_values, "the session has no instances"
            if what == "classes":
                check_gone(saved, work, set_values)
            for label, arrival in ARRIVALS.items():
                # Four late units fit the waits' budget; many do not.
                first_reads_right = arrival in (None, "inline") or (what == "classes" and arrival != str(PAST_THE_WAIT_MS))
                for _ in range(rounds):
                    for blob_only in (False, True):
                        check_reopen(saved, work, label, arrival, blob_only, set_values, first_reads_right)


if __name__ == "__main__":
    main()
