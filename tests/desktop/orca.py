#!/usr/bin/python3
# A real screen reader, Orca, reading the program as a blind user hears it:
# what Orca says is read from its debug log (its SPEECH OUTPUT lines), keys
# are X key events at a human pace (modifier down, key, modifier up), and
# after each the log is let go quiet. Speech goes through speech-dispatcher
# to its generic output module, which writes each utterance with its
# language to a file (sound goes to ALSA's null device). Run by
# tests/desktop/run.sh; Orca and speech-dispatcher run with a home of their
# own, and only the Orca started here is ended (never --replace, which ends
# every Orca of the user).
#
#   orca.py WEXLOR_BINARY
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

from common import check, report, start, write_file

WEXLOR = sys.argv[1]
HOME = tempfile.mkdtemp()
LOG = os.path.join(HOME, "orca-debug.out")
SPOKEN = os.path.join(HOME, "spoken.txt")


def speech_to_a_file():
    """speech-dispatcher's configuration: every utterance to SPOKEN, as LANGUAGE|TEXT."""
    folder = os.path.join(HOME, ".config", "speech-dispatcher")
    os.makedirs(os.path.join(folder, "modules"))
    with open(os.path.join(folder, "speechd.conf"), "w") as conf:
        conf.write('AddModule "file" "sd_generic" "file-generic.conf"\nDefaultModule "file"\n'
                   'AudioOutputMethod "alsa"\nAudioALSADevice "null"\n')
    with open(os.path.join(folder, "modules", "file-generic.conf"), "w") as conf:
        conf.write('GenericExecuteSynth "printf \'%%s|%%s\\\\n\' \\"\\$LANGUAGE\\" \\"\\$DATA\\" >> %s"\n' % SPOKEN)
        for language in ("en", "zh"):
            conf.write('AddVoice "%s" "MALE1" "%s"\nGenericLanguage "%s" "%s" "utf-8"\n' % ((language,) * 4))


def heard():
    """Everything that reached speech-dispatcher so far: (language, text) each."""
    try:
        with open(SPOKEN, encoding="utf-8", errors="replace") as log:
            return [tuple(line.rstrip("\n").split("|", 1)) for line in log if "|" in line]
    except FileNotFoundError:
        return []


def spoken():
    """Everything that was spoken so far, an utterance each."""
    return [text for _, text in heard()]


def quiet(settle=0.8, most=20):
    """Waits until what is spoken and Orca's log have not grown for `settle` seconds."""
    end = time.monotonic() + most
    size = -1
    still_since = time.monotonic()
    while time.monotonic() < end:
        now = sum(os.path.getsize(f) for f in (LOG, SPOKEN) if os.path.exists(f))
        if now != size:
            size = now
            still_since = time.monotonic()
        elif time.monotonic() - still_since >= settle:
            return
        time.sleep(0.05)


def press(combo, expect=None):
    """One key as a person presses it; what Orca said for it (once it said
    `expect`, if given, and went quiet)."""
    before = len(spoken())
    *modifiers, key = combo.split("+")
    for modifier in modifiers:
        subprocess.run(["xdotool", "keydown", modifier], check=True)
        time.sleep(0.05)
    subprocess.run(["xdotool", "key", key], check=True)
    for modifier in reversed(modifiers):
        time.sleep(0.05)
        subprocess.run(["xdotool", "keyup", modifier], check=True)
    if expect is not None:
        end = time.monotonic() + 15
        while time.monotonic() < end and not any(expect in said for said in spoken()[before:]):
            time.sleep(0.05)
    quiet()
    return spoken()[before:]


def waits_to_say(text, most=30):
    end = time.monotonic() + most
    while time.monotonic() < end:
        if any(text in said for said in spoken()):
            return True
        time.sleep(0.1)
    return False


def main():
    speech_to_a_file()
    env = dict(os.environ, HOME=HOME)
    orca = subprocess.Popen(["orca", "-u", os.path.join(HOME, "prefs"), "-e", "speech", "--debug-file", LOG],
                            env=env, stdout=open(os.path.join(HOME, "orca.out"), "w"), stderr=subprocess.STDOUT)
    process = None
    try:
        if not waits_to_say("Screen reader on."):
            with open(os.path.join(HOME, "orca.out"), errors="replace") as out:
                check(False, "Orca starts (it said %r; its output ends %r)" % (spoken(), out.read()[-2000:]))
            return report()
        long_line = "中文测试字符" * 16  # wraps into rows
        text = "第一行：中文测试 ABC\n第二行 hello 世界\n第三行 end\n" + long_line + "\n"
        process, _, document = start(WEXLOR, write_file("orca.txt", text.encode("gbk")))
        # (speech-dispatcher says the full-width colon as its ASCII twin)
        check(waits_to_say("中文测试 ABC"), "focus in the document: its first line whole (%r)" % spoken()[-3:])
        quiet()
        press("ctrl+Home")
        for key, line in (("Down", "第二行 hello 世界"), ("Down", "第三行 end"), ("Up", "第二行 hello 世界")):
            said = press(key, line)
            check(line in said, "%s: the line whole, its last character too (%r)" % (key, said))
        # Characters, Chinese and ASCII, as the caret passes over them, and
        # a key typed.
        press("ctrl+Home")
        for key, character in (("Right", "一"), ("End", None), ("Left", "C"), ("x", "x"), ("BackSpace", "x")):
            said = press(key, character)
            if character:
                check(any(character in s for s in said), "%s: %r is said (%r)" % (key, character, said))
        press("Down")
        press("End", "blank")
        said = press("BackSpace", "界")
        check("界" in said, "Backspace: the character erased is said (%r)" % said)
        press("Home")
        said = press("shift+Right", "selected") + press("shift+Right", "selected")
        check("selected" in said, "Shift+Right: the selection grows (%r)" % said)
        said = press("Right", "unselected")
        check(any("unselected" in s for s in said), "Right: the selection goes, and that is said (%r)" % said)
        # Say All (the keypad's +) reads sentence by sentence: the lines,
        # without a blank one between them.
        press("ctrl+Home")
        said = press("KP_Add", long_line)
        lines = [s for s in said if s.strip() != "plus"]
        check(lines == ["第一行:中文测试 ABC", "第二行 hello 世", "第三行 end", long_line] and all(s.strip() for s in said),
              "Say All: the lines, no blank between them (%r)" % said)

        # Down through a wrapped line: each row whole, as the document's rows are.
        press("ctrl+Home")
        for _ in range(3):
            press("Down")
        rows = 0
        for _ in range(3):
            before = len(spoken())
            press("Down")
            accessible = document.queryText()
            row = accessible.getTextAtOffset(accessible.caretOffset, pyatspi.TEXT_BOUNDARY_LINE_START)[0].strip()
            if not row:
                continue
            rows += 1
            end = time.monotonic() + 15
            while time.monotonic() < end and row not in spoken()[before:]:
                time.sleep(0.05)
            check(row in spoken()[before:], "Down to a row of a wrapped line: %r whole (%r)" % (row, spoken()[before:]))
        check(rows >= 2 and len(long_line) > 2 * len(row), "the long line wraps into rows (%d seen)" % rows)

        # The text's language reaches Orca with each line it reads (Orca 43
        # then speaks in the voice of its own settings; later Orcas switch).
        with open(LOG, encoding="utf-8", errors="replace") as log:
            check("language='zh', dialect='CN'" in log.read(), "Orca is given the lines' language, zh-CN")

        # A command says what it did, without the focus leaving its button.
        press("Tab")
        said = press("Tab", "转成大写")
        check(any("转成大写" in s for s in said), "Tab to 转成大写: its name (%r)" % said)
        said = press("space", "已转成大写")
        check(any("已转成大写" in s for s in said), "转成大写 pressed: its result is said (%r)" % said)
        # A search: the bar's field is named, and where the match is, is said.
        said = press("ctrl+f", "查找")
        check(any("查找" in s for s in said), "Ctrl+F: the find field is said (%r)" % said)
        subprocess.run(["xdotool", "type", "--delay", "50", "HELLO"], check=True)
        quiet()
        said = press("Return", "共 1 处")
        check(any("共 1 处" in s and "第 2 行" in s for s in said), "Enter: the count and the line are said (%r)" % said)
        press("Escape")
        # Go to line: the field is named the first time, with its value.
        said = press("ctrl+g", "行号")
        check(any("行号" in s for s in said), "Ctrl+G: the line field is said with its name (%r)" % said)
        press("Escape")
        process.kill()
        process.wait()

        # A file cut at a zero byte, in UTF-8: the box at the import, then
        # saving over it, the two questions; each read out, and the file
        # left as it was.
        cut = write_file("cut.txt", "第一行 UTF-8\n".encode("utf-8") + b"\0binary")
        before = len(spoken())
        process, _, document = start(WEXLOR, cut)
        check(waits_to_say("零字节"), "the import's box about the zero byte is read (%r)" % spoken()[before:])
        quiet()
        press("Return", "第一行")
        check(any("已导入 cut.txt" in s for s in spoken()[before:]), "the import's notice is read (%r)" % spoken()[before:])
        press("ctrl+s", "保存")
        subprocess.run(["xdotool", "type", "--delay", "20", cut], check=True)
        press("Return", "已存在")  # the file dialog's own question: replace it
        said = press("alt+y", "没有导入")
        check(any("零字节" in s for s in said), "saving over it: the cut text's question is read (%r)" % said)
        press("shift+Tab", "保存")
        said = press("space", "编码")
        check(any("UTF-8 编码" in s for s in said), "保存: the encoding question is read (%r)" % said)
        press("Escape")
        with open(cut, "rb") as f:
            check(f.read().endswith(b"\0binary"), "取消: the file is as it was")
    finally:
        if process is not None and process.poll() is None:
            process.kill()
        orca.terminate()
        try:
            orca.wait(timeout=10)
        except subprocess.TimeoutExpired:
            orca.kill()
    return report()


sys.exit(main())
