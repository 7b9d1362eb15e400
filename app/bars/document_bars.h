#pragma once
// The bars of the document (find, go to line), as Kate's view bar holds
// them: DocumentBars is the strip below the document's text where they
// show, one at a time. While a bar shows, the text gives the strip its
// room (the viewport ends above it), so that nothing of the text lies
// under a bar, the strip has a background of its own, and a match the find
// bar selects is scrolled into the room left. Esc closes the bar shown and
// gives the focus back to the document.

#include <QString>
#include <QWidget>

#include "window/command_context.h"

class QPushButton;

namespace wexlor {

class DocumentBar;

class DocumentBars : public QWidget {
public:
    // A child of `window`, not of the document: keys a bar leaves (Enter
    // after a field's own use of it) go to the window, never into the text.
    DocumentBars(QWidget* window, DocumentEditor* document);

    // Shows `bar` (one of this strip's bars) in place of any other, with
    // `focus` focused.
    void Show(DocumentBar* bar, QWidget* focus);
    // Hides the bar shown, if any: the text takes its room back and the
    // focus goes to the document.
    void Close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    void HideShown();

    DocumentEditor* document_;
    DocumentBar* shown_ = nullptr;
};

// One bar of the strip: what it asks for and does is its own; showing and
// closing go through the strip.
class DocumentBar : public QWidget {
public:
    DocumentBar(const CommandContext& context, DocumentBars* bars, const char* object_name);

    // Told when the strip hides it (closed, or another bar shown instead).
    virtual void Hidden() {}

protected:
    // A button of the bar, named for tests and screen readers, its key in
    // its tip.
    QPushButton* AddButton(const QString& text, const char* name, const QString& tip);
    void Show(QWidget* focus) { bars_->Show(this, focus); }
    void Close() { bars_->Close(); }

    CommandContext c_;

private:
    DocumentBars* bars_;
};

}  // namespace wexlor
