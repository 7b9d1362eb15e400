#!/usr/bin/python3
# A real input method typing Chinese into the running program: IBus with
# its libpinyin engine, fed by X key events as a keyboard feeds it, through
# Qt's IBus input context. Pinyin being composed shows at the caret and is
# no text yet; Space commits the first candidate; Escape drops what is
# being composed, Backspace edits it; a commit replaces the selection and
# is undone as one step. The text is read back as a screen reader reads it.
# Run by tests/desktop/run.sh (a display, a window manager, the buses).
#
#   input_method.py WEXLOR_BINARY
import os
import subprocess
import sys
import tempfile

from common import FOLDER, check, key, report, start, type_text, wait_for, whole_text, write_file

WEXLOR = sys.argv[1]


def start_ibus():
    """An IBus daemon of its own (its socket, an in-memory configuration, a
    fresh home, so that nothing learnt before changes the candidates), with
    libpinyin as its engine. Returns the daemon and the configuration folder
    where it tells its address (Qt looks for it there, under the display's
    name)."""
    home = tempfile.mkdtemp(dir=FOLDER)
    address = "unix:path=%s/ibus.socket" % home
    env = dict(os.environ, HOME=home, IBUS_ADDRESS=address)
    log = open(os.path.join(home, "ibus.log"), "w")
    daemon = subprocess.Popen(["ibus-daemon", "--address=" + address, "--panel=disable",
                               "--emoji-extension=disable", "--config=/usr/libexec/ibus-memconf",
                               "--cache=refresh"], env=env, stdout=log, stderr=log)

    def engine_set():
        subprocess.run(["ibus", "engine", "libpinyin"], env=env, capture_output=True, timeout=60)
        shown = subprocess.run(["ibus", "engine"], env=env, capture_output=True, text=True, timeout=60)
        return shown.stdout.strip() == "libpinyin"

    if not wait_for(engine_set, 120):
        check(False, "IBus runs with the libpinyin engine")
        daemon.kill()
        print(open(os.path.join(home, "ibus.log")).read())
        sys.exit(report())
    return daemon, os.path.join(home, ".config")


def ink_at_caret(document):
    """Whether the first row of the document shows anything (dark pixels)."""
    box = document.queryComponent().getExtents(0)  # desktop coordinates
    shot = os.path.join(FOLDER, "row.png")
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (box.width - 8, 20, box.x + 4, box.y + 2),
                    shot], check=True)
    dark = subprocess.run(["convert", shot, "-colorspace", "gray", "-threshold", "50%",
                           "-format", "%[fx:int(w*h*(1-mean))]", "info:"], capture_output=True, text=True)
    return int(dark.stdout or 0) > 20


def main():
    daemon, config = start_ibus()
    env = dict(os.environ, QT_IM_MODULE="ibus", XDG_CONFIG_HOME=config)
    process, app, document = start(WEXLOR, write_file("empty.txt", b""), env)
    try:
        # Composing: the pinyin's candidate shows at the caret; the document holds nothing yet.
        type_text("zhongwen")
        check(wait_for(lambda: ink_at_caret(document)), "what is being composed shows at the caret")
        check(whole_text(document) == "", "what is being composed is no text yet (%r)" % whole_text(document))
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
