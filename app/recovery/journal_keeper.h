#pragma once
// JournalKeeper: the recovery journal of the document, kept as the window
// goes (wexlor/recovery_journal.h has the journal itself). It follows the
// document's changes alone (the journal records them as the document tells
// them, a whole new text with what made it), is told of the window's
// imports and saves (the file its text now is), and owns the
// timer that makes the journal durable once a second; a journal that could
// not be written is told of once, in the result notice (screen readers hear
// it), never in a box that would take the keys being typed, and a mark over
// the document's upper corner (WorkNotKept) shows until the work is kept
// again (the next import or save).

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "wexlor/journal.h"

class QLabel;
class QTimer;
class QWidget;

namespace wexlor {

class DocumentEditor;
class RecoveryJournal;
struct LeftJournal;
class RebuiltWork;
class ResultNotice;

class JournalKeeper : public QObject {
    Q_OBJECT

public:
    // Journals `document` in the user's state folder; its trouble is told
    // by `notice`, and marked over `over` (the document's visible area);
    // boxes (a failure of the tick) are owned by `window`.
    JournalKeeper(QWidget* window, DocumentEditor* document, ResultNotice* notice, QWidget* over);
    // The journal stops recording; one being written stays (its work is
    // unsaved).
    ~JournalKeeper() override;

    // The document's text is now the file's (imported or saved), its
    // JournalChecksum found already, the file's identity as read or
    // written; the journal so far goes.
    void TextIsFile(const std::filesystem::path& file, std::uint64_t checksum, std::optional<FileIdentity> identity);
    // The work is dropped or saved: the journal goes.
    void Discard() noexcept;
    // The window closes: the journals of work an import replaced (kept
    // while its undo history could bring it back) go too.
    void DropReplacedWork() noexcept;
    // Takes over a left journal's rebuilt work as the document and goes on
    // writing it; how many of its steps were taken.
    std::size_t Restore(LeftJournal left, RebuiltWork work);

public slots:
    // Once a second: what was written is made durable; a journal whose
    // text is back to its base goes; a failure to write it is told once.
    void Tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The mark shows exactly while unsaved work is not kept.
    void ShowWhetherKept();

    QWidget* window_;
    DocumentEditor* document_;
    ResultNotice* notice_;
    QWidget* over_;
    QLabel* not_kept_;
    std::unique_ptr<RecoveryJournal> journal_;
    QTimer* timer_;
};

}  // namespace wexlor
