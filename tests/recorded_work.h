#pragma once
// The user's work on a document that a RecoveryJournal records, played from
// a script (typing, Backspace and Delete, pastes over a selection, undo and
// redo, the commands, saves and imports), with the check that the journal
// on disk rebuilds the text after every step. Shared by the journal's tests
// and its fuzz target.

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_script.h"
#include "wexlor/journal.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textops.h"

namespace wexlor::testing {

class RecordedWork {
public:
    explicit RecordedWork(const std::filesystem::path& folder) : folder_(folder), journal_(document_, folder) {}

    const Document& Text() const { return document_; }
    RecoveryJournal& Journal() { return journal_; }

    // One step of work, as the script says.
    void Play(Script& script)
    {
        const std::size_t length = document_.Length();
        const std::size_t pos = length == 0 ? 0 : script.Byte() * 131 % (length + 1);
        switch (script.Byte() % 12) {
        case 0:
        case 1:
        case 2:  // typing, mostly on from where it was
            document_.Replace(script.Byte() % 4 == 0 ? pos : typed_at_, 0, script.Text(3), true);
            typed_at_ = std::min(typed_at_ + 1, document_.Length());
            break;
        case 3:  // Backspace or Delete held down
            if (pos > 0)
                document_.Replace(pos - 1, 1, {}, true);
            break;
        case 4:
            if (pos < length)
                document_.Replace(pos, 1, {}, true);
            break;
        case 5: {  // a paste over a selection
            const std::size_t count = std::min<std::size_t>(script.Byte() % 5, length - pos);
            document_.Replace(pos, count, script.Text(5), false);
            break;
        }
        case 6:
            document_.Undo();
            break;
        case 7:
            document_.Redo();
            break;
        case 8:  // the caret moved
            document_.EndTyping();
            typed_at_ = pos;
            break;
        case 9:
            Command(script);
            break;
        case 10: {  // saved, or imported
            const std::filesystem::path file = folder_ / "file.txt";
            if (script.Byte() % 2 == 0) {
                document_.SetText(script.Text(12), TextOrigin::OfFile());
            }
            std::ofstream(file, std::ios::binary | std::ios::trunc) << document_.View();
            document_.MarkSaved();
            journal_.SetFileBase(file);
            base_ = std::string(document_.View());
            break;
        }
        case 11:  // the window's second: durable, and gone when the text is back to its base
            journal_.Sync();
            if (!document_.Modified())
                journal_.Discard();
            break;
        }
        typed_at_ = std::min(typed_at_, document_.Length());
    }

    // The journal rebuilds the text exactly; with no journal, the text is
    // its base.
    void CheckJournal()
    {
        if (!journal_.Writing()) {
            Check(document_.View() == base_);
            return;
        }
        const JournalContent content = DecodeJournal(ReadJournalBytes(journal_.Path()));
        Check(content.has_base && content.problem.empty());
        Check(JournalChecksum(content.base.text) == content.base.checksum ||
              content.base.kind == JournalBase::Kind::Snapshot);
        Check(content.base.text == base_);
        Document rebuilt;
        rebuilt.SetText(content.base.text);
        rebuilt.MarkSaved();
        Check(ReplayJournal(content.steps, rebuilt) == content.steps.size());
        Check(rebuilt.View() == document_.View());
    }

private:
    void Command(Script& script)
    {
        const std::string_view text = document_.View();
        const unsigned which = script.Byte() % 4;
        const std::string source = script.Text(2);
        const std::string replacement = script.Text(2);
        if (which == 2 && text.size() > 64)
            return;  // the listing makes a text four times as long
        const TextOrigin origin = TextOrigin::OfCommand(static_cast<TextCommand>(which + 1), source, replacement);
        switch (which) {
        case 0:
            document_.SetText(ToUpperCase(text).TakeBytes(), origin);
            break;
        case 1:
            document_.SetText(ToLowerCase(text).TakeBytes(), origin);
            break;
        case 2:
            document_.SetText(CodeListing(text).TakeBytes(), origin);
            break;
        default:
            if (!source.empty())
                document_.SetText(Replace(text, source, replacement).TakeBytes(), origin);
            break;
        }
    }

    std::filesystem::path folder_;
    Document document_;
    RecoveryJournal journal_;
    std::string base_;
    std::size_t typed_at_ = 0;
};

}  // namespace wexlor::testing
