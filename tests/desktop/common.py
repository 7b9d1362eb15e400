# What the desktop tests share: checks that count, waiting for a condition
# while the AT-SPI events flow, the program started and found on the
# accessibility bus, and keys sent as X events (xdotool). Used by the
# scripts tests/desktop/run.sh runs.
import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

FOLDER = tempfile.mkdtemp()
failures = []
passes = 0


def check(condition, what):
    global passes
    if condition:
        passes += 1
    else:
        failures.append(what)
        print("FAIL:", what, flush=True)


def report():
    """Prints the tally; the exit code for it."""
    print("%d passed, %d failed" % (passes, len(failures)))
    return 1 if failures else 0


def pump(seconds=0.05):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.01)


def wait_for(condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump()
        try:
            if condition():
                return True
        except Exception:  # the accessible may not be there yet
            pass
    return False


def write_file(name, data):
    path = os.path.join(FOLDER, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def start(wexlor, path, env=None, state=None):
    """The program importing path: its process, its application and its document on the bus.
    Its state folder (the recovery journals) is `state`, else a fresh one."""
    env = dict(env or os.environ, XDG_STATE_HOME=state or tempfile.mkdtemp())
    process = subprocess.Popen([wexlor, path], env=env)
    app = None

    def found():
        nonlocal app
        for candidate in pyatspi.Registry.getDesktop(0):
            if candidate is not None and candidate.get_process_id() == process.pid:
                app = candidate
                return pyatspi.findDescendant(app, lambda a: a.name == "文档") is not None
        return False

    if not wait_for(found):
        check(False, "the program (exit code %s) shows its document on the accessibility bus" % process.poll())
        process.kill()
        sys.exit(report())
    return process, app, pyatspi.findDescendant(app, lambda a: a.name == "文档")


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--clearmodifiers", text], check=True)


def whole_text(document):
    text = document.queryText()
    return text.getText(0, -1)
