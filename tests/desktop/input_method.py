#!/usr/bin/python3
# A real input method typing Chinese into the running program, fed by X key
# events as a keyboard feeds it: IBus with its libpinyin engine, or Fcitx 5
# with its pinyin, each through its Qt input context. Pinyin being composed
# shows at the caret and is no text yet; Space commits the first candidate;
# Escape drops what is being composed, Backspace edits it; a commit replaces
# the selection and is undone as one step. The text is read back as a
# screen reader reads it. Run by tests/desktop/run.sh (a display, a window
# manager, the buses).
#
#   input_method.py WEXLOR_BINARY ibus|fcitx5
import os
import subprocess
import sys
import tempfile

from common import FOLDER, check, key, report, start, type_text, wait_for, whole_text, write_file

WEXLOR = sys.argv[1]
INPUT_METHOD = sys.argv[2]


def give_up(what, daemon, log):
    check(False, what)
    daemon.kill()
    print(open(log).read())
    sys.exit(report())


def start_ibus():
    """An IBus daemon of its own (its socket, an in-memory configuration, a
    fresh home, so that nothing learnt before changes the candidates), with
    libpinyin as its engine. Returns the daemon and what the program's
    environment needs: Qt finds the daemon's address in its configuration
    folder, under the display's name."""
    home = tempfile.mkdtemp(dir=FOLDER)
    address = "unix:path=%s/ibus.socket" % home
    env = dict(os.environ, HOME=home, IBUS_ADDRESS=address)
    log = os.path.join(home, "ibus.log")
    with open(log, "w") as out:
        daemon = subprocess.Popen(["ibus-daemon", "--address=" + address, "--panel=disable",
                                   "--emoji-extension=disable", "--config=/usr/libexec/ibus-memconf",
                                   "--cache=refresh"], env=env, stdout=out, stderr=out)

    def engine_set():
        subprocess.run(["ibus", "engine", "libpinyin"], env=env, capture_output=True, timeout=60)
        shown = subprocess.run(["ibus", "engine"], env=env, capture_output=True, text=True, timeout=60)
        return shown.stdout.strip() == "libpinyin"

    if not wait_for(engine_set, 120):
        give_up("IBus runs with the libpinyin engine", daemon, log)
    return daemon, {"QT_IM_MODULE": "ibus", "XDG_CONFIG_HOME": os.path.join(home, ".config")}


FCITX5_PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""


def start_fcitx5():
    """Fcitx 5 of its own (a fresh home whose profile holds the US keyboard
    and pinyin; no cloud pinyin, which would ask the network) on the session
    bus. Returns it and what the program's environment needs."""
    home = tempfile.mkdtemp(dir=FOLDER)
    os.makedirs(os.path.join(home, ".config", "fcitx5"))
    with open(os.path.join(home, ".config", "fcitx5", "profile"), "w") as profile:
        profile.write(FCITX5_PROFILE)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    log = os.path.join(home, "fcitx5.log")
    with open(log, "w") as out:
        daemon = subprocess.Popen(["fcitx5", "--replace", "--disable=wayland,waylandim,cloudpinyin"], env=env,
                                  stdout=out, stderr=out)

    # Asked without starting one: a call to Fcitx itself would have the bus
    # start another, with the default profile, before this one is up.
    def on_the_bus():
        owner = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.fcitx.Fcitx5"], capture_output=True, text=True, timeout=60)
        return "boolean true" in owner.stdout

    if not wait_for(on_the_bus, 120):
        give_up("Fcitx 5 is on the session bus", daemon, log)
    return daemon, {"QT_IM_MODULE": "fcitx"}


def pinyin_on():
    """Fcitx 5 starts with the keyboard: pinyin is switched on for the input focus (2: on)."""
    subprocess.run(["fcitx5-remote", "-o"], capture_output=True, timeout=60)
    state = subprocess.run(["fcitx5-remote"], capture_output=True, text=True, timeout=60)
    return state.stdout.strip() == "2"


def ink_at_caret(document):
    """Whether the first row of the document shows anything (dark pixels)."""
    box = document.queryComponent().getExtents(0)  # desktop coordinates
    shot = os.path.join(FOLDER, "row.png")
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (box.width - 8, 20, box.x + 4, box.y + 2),
                    shot], check=True)
    dark = subprocess.run(["convert", shot, "-colorspace", "gray", "-threshold", "50%",
                           "-format", "%[fx:int(w*h*(1-mean))]", "info:"], capture_output=True, text=True)
    return int(dark.stdout or 0) > 20


def candidates():
    """Where Fcitx's candidate window is on the screen, if it shows."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "fcitx"], capture_output=True, text=True)
    for window in found.stdout.split():
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True)
        place = dict(line.split("=") for line in shell.stdout.split())
        if int(place["WIDTH"]) > 20:
            return int(place["X"]), int(place["Y"])
    return None


def candidates_below_first_row(box):
    """The candidate window starts at the caret (the start of the first row), under it."""
    at = candidates()
    return at is not None and box.x <= at[0] <= box.x + 30 and box.y + 10 <= at[1] <= box.y + 50


def main():
    daemon, needs = start_ibus() if INPUT_METHOD == "ibus" else start_fcitx5()
    process, app, document = start(WEXLOR, write_file("empty.txt", b""), dict(os.environ, **needs))
    try:
        if INPUT_METHOD == "fcitx5":
            check(wait_for(pinyin_on, 60), "pinyin is on in the document")
        # Composing: the pinyin's candidate shows at the caret; the document holds nothing yet.
        type_text("zhongwen")
        check(wait_for(lambda: ink_at_caret(document)), "what is being composed shows at the caret")
        check(whole_text(document) == "", "what is being composed is no text yet (%r)" % whole_text(document))
        if INPUT_METHOD == "fcitx5":  # IBus runs without a panel here: no candidate window
            box = document.queryComponent().getExtents(0)
            check(wait_for(lambda: candidates_below_first_row(box)),
                  "the candidate window opens under the caret (%s; the document at %s)" % (candidates(), box))
        key("space")
        check(wait_for(lambda: whole_text(document) == "中文"), "Space commits 中文 (%r)" % whole_text(document))

        # Escape drops "ni"; Backspace takes the extra n of "zhongguon" back.
        type_text("ni")
        key("Escape")
        type_text("zhongguon")
        key("BackSpace")
        key("space")
        check(wait_for(lambda: whole_text(document) == "中文中国"),
              "Escape drops, Backspace edits what is being composed (%r)" % whole_text(document))

        # A commit replaces the selection, and is undone as one step.
        key("ctrl+a")
        type_text("zhongwen")
        key("space")
        check(wait_for(lambda: whole_text(document) == "中文"), "a commit replaces the selection (%r)" % whole_text(document))
        key("ctrl+z")
        check(wait_for(lambda: whole_text(document) == "中文中国"), "Ctrl+Z undoes the commit (%r)" % whole_text(document))
        check(process.poll() is None, "the program is alive")
    finally:
        process.terminate()
        process.wait(10)
        daemon.terminate()
        daemon.wait(10)
    return report()


if __name__ == "__main__":
    sys.exit(main())
