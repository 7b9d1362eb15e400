#!/usr/bin/python3
# A screen reader's view of the running program, through the real AT-SPI
# stack (pyatspi): it listens for text changes and caret moves as Orca does,
# while the program imports, is typed into, converts and undoes, and asks
# what readers ask: words, sentences, lines, character boxes, the window.
# Run by tests/desktop/run.sh, which gives it a display, a window manager
# and the accessibility bus.
#
#   screen_reader.py WEXLOR_BINARY
import os
import sys

import pyatspi

from common import FOLDER, check, key, report, start, type_text, wait_for, whole_text, write_file

WEXLOR = sys.argv[1]


class Reader:
    """The document's text as a reader keeps it: from the change events alone."""

    def __init__(self):
        self.text = None
        self.caret = None
        self.faults = []
        pyatspi.Registry.registerEventListener(self.hear, "object:text-changed", "object:text-caret-moved")

    def hear(self, event):
        try:
            if event.source.name != "文档":
                return
        except Exception:
            return
        if self.text is None:
            return
        if event.type.startswith("object:text-changed:insert"):
            if not 0 <= event.detail1 <= len(self.text):
                self.faults.append("insert at %d past %d" % (event.detail1, len(self.text)))
                return
            self.text = self.text[: event.detail1] + event.any_data + self.text[event.detail1:]
        elif event.type.startswith("object:text-changed:delete"):
            if not 0 <= event.detail1 <= event.detail1 + event.detail2 <= len(self.text):
                self.faults.append("delete %d at %d past %d" % (event.detail2, event.detail1, len(self.text)))
                return
            removed = self.text[event.detail1: event.detail1 + event.detail2]
            if event.any_data != removed:  # told as it was, so that a reader can say it
                self.faults.append("%r told deleted where %r was" % (event.any_data, removed))
            self.text = self.text[: event.detail1] + self.text[event.detail1 + event.detail2:]
        elif event.type.startswith("object:text-caret-moved"):
            self.caret = event.detail1


def agrees(reader, document, step, process):
    """After a step: alive, and the reader's text (from events) is the text."""

    def same():
        return reader.text == whole_text(document)

    ok = wait_for(same, 10)
    check(process.poll() is None, "%s: the program is alive" % step)
    if process.poll() is not None:
        return False
    check(not reader.faults, "%s: events within the text (%s)" % (step, "; ".join(reader.faults)))
    check(ok, "%s: the events tell the text (%r, the document holds %r)" % (step, reader.text, whole_text(document)))
    check(wait_for(lambda: reader.caret == document.queryText().caretOffset, 5),
          "%s: the caret event names the caret (%r, %r)" % (step, reader.caret, document.queryText().caretOffset))
    reader.faults.clear()
    reader.text = whole_text(document)
    return True


def main():
    reader = Reader()

    # An import at start: 中文测试。Second one.\r\n第二行 in GBK.
    gbk = "中文测试。Second one.\r\n第二行".encode("gbk")
    process, app, document = start(WEXLOR, write_file("gbk.txt", gbk))
    try:
        check(wait_for(lambda: whole_text(document) == "中文测试。Second one.\n第二行"), "the import shows")
        frame = app.getChildAtIndex(0)
        check(frame.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW),
              "the window is a frame (%s)" % frame.getRoleName())
        reader.text = whole_text(document)

        key("ctrl+End")
        type_text("ab")
        agrees(reader, document, "typing", process)
        key("BackSpace")
        agrees(reader, document, "Backspace", process)
        key("Return")
        agrees(reader, document, "Enter", process)

        upper = pyatspi.findDescendant(app, lambda a: a.name == "转成大写")
        upper.queryAction().doAction(0)
        check(wait_for(lambda: "SECOND ONE." in whole_text(document)), "转成大写 converts")
        agrees(reader, document, "转成大写", process)
        key("ctrl+z")
        check(wait_for(lambda: "Second one." in whole_text(document)), "Ctrl+Z undoes 转成大写")
        agrees(reader, document, "Ctrl+Z", process)

        # Every boundary answers (a hang here would time the call out).
        text = document.queryText()
        for kind, expected in (
            (pyatspi.TEXT_BOUNDARY_CHAR, ("中", 0, 1)),
            (pyatspi.TEXT_BOUNDARY_WORD_START, ("中文测试。", 0, 5)),
            (pyatspi.TEXT_BOUNDARY_WORD_END, ("中文测试。", 0, 5)),
            (pyatspi.TEXT_BOUNDARY_SENTENCE_START, ("中文测试。", 0, 5)),
            (pyatspi.TEXT_BOUNDARY_SENTENCE_END, ("中文测试。", 0, 5)),
        ):
            got = text.getTextAtOffset(0, kind)
            check(tuple(got) == expected, "boundary %s at 0: %r" % (kind, tuple(got)))
        got = text.getTextAtOffset(7, pyatspi.TEXT_BOUNDARY_SENTENCE_START)
        check(tuple(got) == ("Second one.\n", 5, 17), "the second sentence, with its line break: %r" % (tuple(got),))
        got = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
        check(got[1] == 0 and got[2] > 5, "the first row: %r" % (tuple(got),))

        # One run of attributes, the whole text, in Chinese: a reader that
        # joins runs reads whole lines (their last character too).
        for offset in (0, 7, text.characterCount - 1):
            attributes, run_start, run_end = text.getAttributeRun(offset, False)
            check((run_start, run_end) == (0, text.characterCount),
                  "the attribute run at %d: %d..%d" % (offset, run_start, run_end))
            check(dict(attributes).get("language") == "zh-CN" if isinstance(attributes, dict)
                  else "language:zh-CN" in list(attributes), "the text's language: %r" % (attributes,))

        # Questions out of range or reversed are answered (clamped, or
        # empty), as Qt's own editors answer them; none ends the program.
        before = whole_text(document)
        count = text.characterCount
        hostile = [
            ("getText(-1, 5)", lambda: text.getText(-1, 5)),
            ("getText(5, 2)", lambda: text.getText(5, 2)),
            ("getText(0, 10**6)", lambda: text.getText(0, 10 ** 6)),
            ("getText(10**6, 10**6 + 3)", lambda: text.getText(10 ** 6, 10 ** 6 + 3)),
            ("getCharacterExtents(-7)", lambda: text.getCharacterExtents(-7, pyatspi.DESKTOP_COORDS)),
            ("getCharacterExtents(10**6)", lambda: text.getCharacterExtents(10 ** 6, pyatspi.DESKTOP_COORDS)),
            ("getRangeExtents(-7, 10**6)", lambda: text.getRangeExtents(-7, 10 ** 6, pyatspi.DESKTOP_COORDS)),
            ("getOffsetAtPoint(-1, -1)", lambda: text.getOffsetAtPoint(-1, -1, pyatspi.DESKTOP_COORDS)),
            ("getSelection(5)", lambda: text.getSelection(5)),
            ("removeSelection(3)", lambda: text.removeSelection(3)),
            ("addSelection(-7, 10**6)", lambda: text.addSelection(-7, 10 ** 6)),
            ("setSelection(0, 5, 2)", lambda: text.setSelection(0, 5, 2)),
            ("getAttributeRun(-7)", lambda: text.getAttributeRun(-7, False)),
            ("setCaretOffset(-7)", lambda: text.setCaretOffset(-7)),
            ("setCaretOffset(10**6)", lambda: text.setCaretOffset(10 ** 6)),
        ]
        for kind in (pyatspi.TEXT_BOUNDARY_CHAR, pyatspi.TEXT_BOUNDARY_WORD_START,
                     pyatspi.TEXT_BOUNDARY_SENTENCE_START, pyatspi.TEXT_BOUNDARY_LINE_START):
            for offset in (-7, -1, count + 1, 10 ** 6):
                for name in ("getTextAtOffset", "getTextBeforeOffset", "getTextAfterOffset"):
                    hostile.append(("%s(%d, %s)" % (name, offset, kind),
                                    lambda name=name, offset=offset, kind=kind: getattr(text, name)(offset, kind)))
        answers = {}
        for name, ask in hostile:
            try:
                answers[name] = ask()
            except Exception as error:  # an error the bus reports: the program must still be there
                answers[name] = error
            if process.poll() is not None:
                break
        check(process.poll() is None, "the program answers %d questions out of range and lives" % len(hostile))
        check(answers.get("getText(-1, 5)") in ("", None) or isinstance(answers.get("getText(-1, 5)"), str),
              "getText(-1, 5) answers: %r" % (answers.get("getText(-1, 5)"),))
        check(answers.get("getText(5, 2)") == "", "getText(5, 2) is empty: %r" % (answers.get("getText(5, 2)"),))
        check(answers.get("getText(0, 10**6)") == before, "getText(0, 10**6) is the whole text")
        check(whole_text(document) == before, "the text is as it was")
        text.setCaretOffset(0)

        # Character boxes lie inside the document; the point of a box names its character.
        box = document.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        for offset in range(8):
            x, y, w, h = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
            inside = box.x <= x and x + w <= box.x + box.width and box.y <= y and y + h <= box.y + box.height
            check(w > 0 and h > 0 and inside, "the box of character %d (%d,%d %dx%d) in %s" % (offset, x, y, w, h, box))
            if w > 0:
                check(text.getOffsetAtPoint(x + w // 2, y + h // 2, pyatspi.DESKTOP_COORDS) == offset,
                      "the point of character %d names it" % offset)
    finally:
        process.terminate()
        process.wait(10)

    # An import holding a zero byte, then Ctrl+Z: the document is empty again.
    reader.text = None
    process, app, document = start(WEXLOR, write_file("zero.txt", b"ab\0cd"))
    try:
        check(wait_for(lambda: whole_text(document) == "ab"), "the zero-byte import shows the text before it")

        def zero_box():
            return pyatspi.findDescendant(app, lambda a: "零字节" in (a.name or "") and "3 个字节" in (a.name or ""))

        check(wait_for(lambda: zero_box() is not None), "a box tells the reader where the zero byte cut the file")
        key("Return")
        check(wait_for(lambda: zero_box() is None), "Enter closes the box")
        reader.text = whole_text(document)
        key("ctrl+z")
        check(wait_for(lambda: whole_text(document) == ""), "Ctrl+Z empties the document")
        agrees(reader, document, "Ctrl+Z after the zero-byte import", process)
    finally:
        process.terminate()
        process.wait(10)

    # A file whose name is GBK bytes (你好.txt, from an archive made on
    # Chinese Windows), named on the command line, holding a pair GBK leaves
    # unassigned (A2 E3, the euro sign of GB18030) before 测试: opened by its
    # bytes, its name said as GBK, the pair one character (U+FFFD) that
    # leaves what follows where it is, for the reader and the caret.
    reader.text = None
    path = os.path.join(os.fsencode(FOLDER), b"\xc4\xe3\xba\xc3.txt")
    with open(path, "wb") as f:
        f.write(b"\xa2\xe3" + "测试\r\n第二行".encode("gbk"))
    process, app, document = start(WEXLOR, path)
    try:
        check(wait_for(lambda: whole_text(document) == "\ufffd测试\n第二行"),
              "the GBK-named file shows, 测试 after the unassigned pair: %r" % whole_text(document))
        check(wait_for(lambda: pyatspi.findDescendant(app, lambda a: "已导入 你好.txt" in (a.name or "")) is not None),
              "the import's notice names the file as GBK")
        text = document.queryText()
        got = text.getTextAtOffset(1, pyatspi.TEXT_BOUNDARY_CHAR)
        check(tuple(got) == ("测", 1, 2), "the character after the pair: %r" % (tuple(got),))
        text.setCaretOffset(0)
        check(wait_for(lambda: text.caretOffset == 0), "the caret at the start")
        key("Right")
        check(wait_for(lambda: text.caretOffset == 1), "Right steps over the pair whole (%r)" % text.caretOffset)
        key("shift+Right")
        check(wait_for(lambda: text.getNSelections() == 1 and tuple(text.getSelection(0)) == (1, 2)),
              "Shift+Right selects 测")
    finally:
        process.terminate()
        process.wait(10)

    # A file named on the command line that cannot be read: the failure box
    # names it; once closed, the window stays with its document empty.
    reader.text = None
    process, app, document = start(WEXLOR, os.path.join(FOLDER, "missing.txt"))
    try:
        def failure_box():
            return pyatspi.findDescendant(
                app, lambda a: "Cannot open file" in (a.name or "") and "missing.txt" in (a.name or ""))

        check(wait_for(lambda: failure_box() is not None), "the failure box names the file")
        key("Return")
        check(wait_for(lambda: failure_box() is None), "Enter closes the failure box")
        check(process.poll() is None, "the window stays after the failure")
        check(whole_text(document) == "", "the document stays empty")
    finally:
        process.terminate()
        process.wait(10)

    return report()


if __name__ == "__main__":
    sys.exit(main())
