#!/usr/bin/python3
# The user's unsaved work survives a kill: the real program imports a file,
# is typed into (X keys), converts to upper case and is typed into again;
# then it is killed (SIGKILL, as a crash or the out-of-memory killer ends
# it). Started again, it asks first, restores exactly that text on 恢复, does
# not import the file named on its command line over it, and a close
# without saving leaves no journal behind.
# Run by tests/desktop/run.sh.
#
#   recovery.py WEXLOR_BINARY
import glob
import os
import signal
import sys
import tempfile

import pyatspi

from common import check, key, report, start, type_text, wait_for, whole_text, write_file

WEXLOR = sys.argv[1]


def button(app, name):
    return pyatspi.findDescendant(app, lambda a: a.name == name and a.getRole() == pyatspi.ROLE_PUSH_BUTTON)


def press(app, name):
    found = []
    if not wait_for(lambda: found.append(button(app, name)) or found[-1] is not None):
        return False
    found[-1].queryAction().doAction(0)
    return True


def journals(state):
    return glob.glob(os.path.join(state, "wexlor", "*.wxjournal"))


def main():
    state = tempfile.mkdtemp()
    base = write_file("base.txt", "第一行\n".encode("gbk"))
    expected = "第一行\nAB\nc"

    process, app, document = start(WEXLOR, base, state=state)
    try:
        check(wait_for(lambda: whole_text(document) == "第一行\n"), "the import shows")
        check(not journals(state), "no journal while nothing is unsaved")
        key("ctrl+End")
        type_text("ab")
        key("Return")
        check(wait_for(lambda: whole_text(document) == "第一行\nab\n"), "typing shows")
        check(press(app, "转成大写"), "转成大写 is there")
        check(wait_for(lambda: whole_text(document) == "第一行\nAB\n"), "转成大写 converts")
        key("ctrl+End")
        type_text("c")
        check(wait_for(lambda: whole_text(document) == expected), "typing on shows")
        check(len(journals(state)) == 1, "one journal holds the unsaved work")
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()
    check(len(journals(state)) == 1, "the killed program's journal stays")

    other = write_file("other.txt", b"other")
    process, app, document = start(WEXLOR, other, state=state)
    try:
        check(wait_for(lambda: button(app, "恢复") is not None), "the start asks about the left work")
        question = pyatspi.findDescendant(app, lambda a: a.getRole() == pyatspi.ROLE_LABEL and "base.txt" in a.name)
        check(question is not None, "the question names the file")
        check(press(app, "恢复"), "恢复 is pressed")
        check(wait_for(lambda: whole_text(document) == expected), "恢复 rebuilds the text exactly")
        check(wait_for(lambda: button(app, "OK") is not None or button(app, "确定") is not None),
              "the file named on the command line is said not imported")
        ok = button(app, "OK") or button(app, "确定")
        if ok is not None:
            ok.queryAction().doAction(0)
        check(wait_for(lambda: button(app, "OK") is None and button(app, "确定") is None), "it is gone")
        check(whole_text(document) == expected, "the restored text stays")
        document.queryComponent().grabFocus()
        key("ctrl+q")
        check(press(app, "不保存"), "closing asks, as the work is unsaved")
        check(process.wait(timeout=20) == 0, "the program ends")
    finally:
        if process.poll() is None:
            process.kill()
    check(not journals(state), "nothing is left behind after closing without saving")
    return report()


sys.exit(main())
