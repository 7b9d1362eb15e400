// libFuzzer target: the document under random edits, typing, whole new
// texts (zero bytes included), undo, redo and saves, against a std::string
// model, the reference line and character starts, the change notices, the
// document's and the pieces' own checks, and the save point (never
// "unchanged" for a changed text).
//
// The input is a script: each operation takes a byte for its kind and its
// position, then what it needs (a length byte, then that many bytes of text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "document_mirror.h"
#include "fuzz_script.h"
#include "reference.h"
#include "wexlor/document.h"
#include "wexlor/pieces.h"

using namespace wexlor;
using wexlor::testing::Check;
using wexlor::testing::Mirror;
using wexlor::testing::Script;

namespace {

std::string CutAtZero(std::string text) { return text.substr(0, text.find('\0')); }

void ExpectAgrees(Document& d, const std::string& text, const Mirror& mirror, const Pieces& pieces)
{
    Check(d.View() == text);
    Check(mirror.Text() == text);
    Check(mirror.Fault().empty());
    std::vector<std::size_t> lines;
    for (std::size_t line = 0; line < d.LineCount(); ++line)
        lines.push_back(d.LineStart(line));
    Check(lines == reference::LineStarts(text));
    const std::vector<std::size_t> chars = reference::CharStarts(text);
    for (std::size_t k = 0; k < chars.size(); k += 1 + chars.size() / 16) {
        Check(d.CharIndex(chars[k]) == k);
        Check(d.CharPosition(k) == chars[k]);
        if (k + 1 < chars.size())
            Check(d.NextChar(chars[k]) == chars[k + 1]);
    }
    d.CheckInvariants();  // throws, and so ends the run, on a disagreement
    pieces.Check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Script script{{reinterpret_cast<const char*>(data), size}};
    Document d;
    Pieces pieces(d);  // kept from the notices, as the editor keeps them
    Mirror mirror(d, &pieces);
    // The texts between steps of undo, and how many of them are done.
    std::vector<std::string> states{""};
    std::size_t done = 0;
    // The save point: the state saved (none once a change after undoing
    // past it drops it from the history) and its text.
    constexpr std::size_t kLost = ~std::size_t{0};
    std::size_t saved = 0;
    std::string saved_text;
    auto step = [&](const std::string& text) {
        if (saved != kLost && saved > done)
            saved = kLost;
        states.resize(done + 1);
        states.push_back(text);
        ++done;
    };
    std::string text;
    while (!script.Done()) {
        const unsigned op = script.Byte();
        const std::size_t pos = text.empty() ? 0 : script.Byte() * 257 % (text.size() + 1);
        switch (op % 6) {
        case 0: {  // a change of its own
            const std::size_t count = std::min<std::size_t>(script.Byte() % 6, text.size() - pos);
            const std::string insert = script.Text(6);
            const std::string entered = CutAtZero(insert);
            d.Replace(pos, count, insert);
            if (count == 0 && entered.empty())
                break;
            text.replace(pos, count, entered);
            step(text);
            break;
        }
        case 1: {  // a whole new text: an import or a command's result; long ones
            // (up to 5 KB) have known character starts to keep across edits
            const std::string piece = script.Text(80);
            std::string next;
            for (unsigned copies = 1 + script.Byte() % 64; copies > 0; --copies)
                next += piece;
            d.SetText(next);
            if (CutAtZero(next) == text)
                break;
            text = CutAtZero(next);
            step(text);
            break;
        }
        case 2:  // typing a run of characters: one step
        {
            const std::string typed = CutAtZero(script.Text(5));
            d.EndTyping();
            for (std::size_t k = 0; k < typed.size(); ++k)
                d.Replace(pos + k, 0, typed.substr(k, 1), true);
            d.EndTyping();
            if (typed.empty())
                break;
            text.insert(pos, typed);
            step(text);
            break;
        }
        case 3:
            Check(d.CanUndo() == (done > 0));
            if (done > 0) {
                d.Undo();
                text = states[--done];
            }
            break;
        case 4:
            Check(d.CanRedo() == (done + 1 < states.size()));
            if (done + 1 < states.size()) {
                d.Redo();
                text = states[++done];
            }
            break;
        case 5:
            d.MarkSaved();
            saved = done;
            saved_text = text;
            break;
        }
        ExpectAgrees(d, text, mirror, pieces);
        const bool modified = d.Modified();
        Check(modified || text == saved_text);
        if (saved == kLost)
            Check(modified);
        if (saved == done)
            Check(!modified);
    }
    while (d.CanUndo())
        d.Undo();
    ExpectAgrees(d, states[0], mirror, pieces);
    while (d.CanRedo())
        d.Redo();
    ExpectAgrees(d, states.back(), mirror, pieces);
    return 0;
}
