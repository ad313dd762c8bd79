"""Ardour 7 headless (ardour7-lua, Dummy backend) with the bundle installed
for the current user, as the Ardour tests run it."""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCANNER = "/usr/lib/ardour7/ardour-vst3-scanner"


def install(bundle, work):
    """A home folder under `work` with the bundle in ~/.vst3, scanned."""
    for tool in (SCANNER, shutil.which("ardour7-lua")):
        if not tool or not os.path.exists(tool):
            sys.exit("Ardour 7 is not installed: run scripts/setup --tests")
    home = os.path.join(work, "home")
    os.environ.update(HOME=home, XDG_CACHE_HOME=os.path.join(work, "cache"), XDG_CONFIG_HOME=os.path.join(work, "config"))
    os.makedirs(os.path.join(home, ".vst3"))
    shutil.copytree(bundle, os.path.join(home, ".vst3", "Ostrel.vst3"))
    scripts = os.path.join(work, "config", "ardour7", "scripts")
    os.makedirs(scripts)
    for name in os.listdir(os.path.join(HERE, "ardour")):
        if name.endswith("_source.lua"):
            shutil.copy(os.path.join(HERE, "ardour", name), scripts)
    # Headless Ardour takes plug-ins from its scan cache only, which trusts a cache dated after the module.
    subprocess.run(["sleep", "1.1"], check=True)
    scan = subprocess.run([SCANNER, "-q", os.path.join(home, ".vst3", "Ostrel.vst3")],
                          env=dict(os.environ, LD_LIBRARY_PATH="/usr/lib/ardour7"), capture_output=True, text=True)
    if scan.returncode != 0:
        sys.exit("Ardour's scanner failed:\n" + scan.stdout + scan.stderr)


def ardour(script, session, *args, arrival=None, ends=None, retry_host_crash=False):
    """Runs tests/ardour/SCRIPT on the session folder; its output, or exits with its last lines.
    retry_host_crash: for a script that only builds a session: a crash of
    Ardour's own (SIGSEGV) is tried once more in a fresh folder. Ardour 7
    sometimes crashes building a session of many tracks at once, in its
    process thread's graph sort (ARDOUR::PortSet::port from
    Route::direct_feeds_according_to_reality), with earlier builds of this plug-in
    too: about one build in thirty of 32 tracks."""
    env = dict(os.environ)
    env.pop("OSTREL_TEST_UNIT_ARRIVAL", None)
    env.pop("OSTREL_TEST_UNIT_ENDS", None)
    if arrival:
        env["OSTREL_TEST_UNIT_ARRIVAL"] = arrival
    if ends:
        env["OSTREL_TEST_UNIT_ENDS"] = ends
    run = subprocess.run(["timeout", "300", "ardour7-lua", os.path.join(HERE, "ardour", script), session, *args],
                         env=env, capture_output=True, text=True)
    if retry_host_crash and run.returncode == -11:
        print(f"ardour7-lua {script} crashed in Ardour (SIGSEGV) building the session; building it once more")
        shutil.rmtree(session, ignore_errors=True)
        run = subprocess.run(["timeout", "300", "ardour7-lua", os.path.join(HERE, "ardour", script), session, *args],
                             env=env, capture_output=True, text=True)
    out = run.stdout + run.stderr
    if run.returncode != 0:
        sys.exit(f"ardour7-lua {script} failed ({run.returncode}):\n" + "\n".join(out.splitlines()[-40:]))
    return out
