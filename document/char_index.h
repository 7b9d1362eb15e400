#pragma once
// Characters by number, as screen readers count them: known character
// starts about every kGap bytes, each with how many characters lie before
// it, so that the number of a character or the start of a numbered one is a
// short walk from the nearest known start.
//
// The known starts are found as far as a question needs them (a reader's
// first count reads the text once) and kept across changes: those behind a
// change move with it as a pending step of two partitions that move
// together (the k-th start of one goes with the k-th number of the other),
// so a key typed at the start of a large text moves none of them at once.

#include <cstddef>
#include <string_view>
#include <vector>

#include "wexlor/progress.h"

#include "partitioning.h"
#include "text_buffer.h"

namespace wexlor::detail {

class CharIndex {
public:
    // How close together the known starts lie.
    static constexpr std::size_t kGap = 1024;

    explicit CharIndex(const TextBuffer& text) : text_(text) {}  // its partitioning allocates

    struct KnownStart {
        std::size_t pos;
        std::size_t index;  // characters before pos
    };
    // The last known start at or before pos, found as far as pos if need be.
    KnownStart AtOrBefore(std::size_t pos);

    // How many characters lie before pos (a character that starts before it
    // counts); the start of character number `index` (the length past the last).
    std::size_t IndexOf(std::size_t pos);
    std::size_t PositionOf(std::size_t index);

    // A change of the text is told in two halves: before it, at pos (the
    // known starts before pos stay as they are: their count is returned);
    // after it, with what it did, given that count back.
    std::size_t BeforeChange(std::size_t pos) const noexcept;
    // Never fails: known starts it cannot keep for want of memory are
    // forgotten, to be found anew.
    void AfterChange(std::size_t kept, std::size_t pos, std::size_t removed, std::size_t inserted) noexcept;
    // The text was replaced as a whole: only the text's start is known.
    void Forget() noexcept;
    // ... and these starts of it are known already (FindKnownStarts).
    void Adopt(std::vector<std::size_t> pos, std::vector<std::size_t> index) noexcept;
    // The known starts of `text` as this index finds them: where each is,
    // and the characters before each (the first is the start, 0 and 0).
    static void FindKnownStarts(std::string_view text, std::vector<std::size_t>& pos, std::vector<std::size_t>& index,
                                const Progress& progress);

    // Throws std::logic_error unless every known start is a character start
    // with the right number.
    void Check() const;

private:
    static KnownStart NextKnownStart(KnownStart c, const unsigned char* s, std::size_t n) noexcept;
    std::size_t Count() const noexcept { return pos_.Count(); }
    KnownStart At(std::size_t k) const noexcept { return {pos_.Start(k), index_.Start(k)}; }
    std::size_t FirstFrom(std::size_t p) const noexcept;
    void Insert(std::size_t k, KnownStart s);
    void Erase(std::size_t k);
    template <class While>
    void Extend(While more);
    void Keep(std::size_t kept, std::size_t pos, std::size_t removed, std::size_t inserted);

    const TextBuffer& text_;
    Partitioning pos_;
    Partitioning index_;
};

}  // namespace wexlor::detail
