#pragma once
// The starts of the document's lines, kept in step with its changes.
//
// A line starts at 0 and after every line break (CR LF, a lone LF, a lone
// CR: StartsLineAfter). A whole text is scanned in blocks of 64 bytes by bit
// masks, in two halves at once when it is large; a change looks again only
// at the bytes it touched and moves the starts behind it as a pending step
// (Partitioning), so typing in a text of millions of lines touches a few.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "wexlor/progress.h"

#include "partitioning.h"
#include "text_buffer.h"

namespace wexlor::detail {

class LineIndex {
public:
    std::size_t Count() const noexcept { return starts_.Count(); }
    std::size_t Start(std::size_t line) const noexcept { return starts_.Start(line); }
    std::size_t LineOf(std::size_t pos) const noexcept { return starts_.PartOf(pos); }

    // Builds the starts of a whole text of `length` bytes anew, in the
    // storage of the old ones; returns where the text ends: at its first
    // zero byte, else at `length`. The scan on a second thread hands a
    // failure over to the caller. After a failure (memory) the index tells
    // nothing true until Restore gives it the text it held before.
    std::size_t Rebuild(const unsigned char* text, std::size_t length);
    // The same into `starts` (empty) without an index: a pure function of
    // the text, for a text prepared away from its document; `kinds`, when
    // given, gains the kinds of line break the text holds (LineBreakKind).
    // A progress, if given, is told how far the scan got and may stop it
    // (Stopped is thrown).
    static std::size_t Scan(const unsigned char* text, std::size_t length, std::vector<std::size_t>& starts,
                            unsigned* kinds = nullptr, const Progress& progress = {});
    // Takes over the starts that Scan found for the text now held.
    void Adopt(std::vector<std::size_t> starts) { starts_.Assign(std::move(starts)); }
    // The starts of the text the index held before a failed Rebuild, found
    // again in the storage they had (so nothing is allocated).
    void Restore(const unsigned char* text, std::size_t length) noexcept;

    // How many starts inserting `inserted` can bring at most; room for
    // that many at pos, so that Update of changes there cannot fail for want
    // of memory.
    static std::size_t StartsBroughtBy(std::string_view inserted) noexcept;
    void MakeRoom(std::size_t pos, std::size_t starts);
    // After a change of `text`: at pos, `removed` bytes went and `inserted`
    // came (the starts still tell the text before it).
    void Update(const TextBuffer& text, std::size_t pos, std::size_t removed, std::size_t inserted);

    // Throws std::logic_error unless the starts are exactly those of `text`.
    void Check(const TextBuffer& text) const;

private:
    Partitioning starts_;
};

}  // namespace wexlor::detail
