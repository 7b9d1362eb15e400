#pragma once
// Keeps a copy of a document's text from its change notices alone, and
// notes the first notice that disagrees with the document: the bytes told
// to go are not those the copy holds, or the notice after a change names
// another change than the one before it. Shared by the model's tests and
// the document fuzzer.

#include <cstddef>
#include <string>

#include "wexlor/document.h"

namespace wexlor::testing {

class Mirror : public Document::Watcher {
public:
    // `also` (if any) is told every notice too, after the copy.
    explicit Mirror(Document& d, Document::Watcher* also = nullptr) : d_(d), text_(d.View()), also_(also)
    {
        d.SetWatcher(this);
    }
    ~Mirror() { d_.SetWatcher(nullptr); }
    Mirror(const Mirror&) = delete;
    Mirror& operator=(const Mirror&) = delete;

    const std::string& Text() const { return text_; }
    // The first disagreement, or "".
    const std::string& Fault() const { return fault_; }

    void BeforeChange(std::size_t pos, std::size_t removed) override
    {
        if (pos > text_.size() || removed > text_.size() - pos || d_.Bytes(pos, removed) != text_.substr(pos, removed))
            Note("the bytes told to go at " + std::to_string(pos) + " are not the copy's");
        pending_pos_ = pos;
        pending_removed_ = removed;
        if (also_)
            also_->BeforeChange(pos, removed);
    }
    void AfterChange(const Document::Change& change) override
    {
        if (change.pos != pending_pos_ || change.removed != pending_removed_)
            Note("the change told after is not the one told before, at " + std::to_string(change.pos));
        if (change.pos + change.inserted > d_.Length() || change.pos + change.removed > text_.size())
            Note("a change told past the text, at " + std::to_string(change.pos));
        else
            text_.replace(change.pos, change.removed, d_.Bytes(change.pos, change.inserted));
        if (also_)
            also_->AfterChange(change);
    }

private:
    void Note(std::string what)
    {
        if (fault_.empty())
            fault_ = std::move(what);
    }

    Document& d_;
    std::string text_;
    Document::Watcher* also_;
    std::string fault_;
    std::size_t pending_pos_ = 0;
    std::size_t pending_removed_ = 0;
};

}  // namespace wexlor::testing
