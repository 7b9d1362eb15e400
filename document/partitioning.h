#pragma once
// Rising positions that split the text into parts (the starts of lines, the
// known starts of characters and their numbers), kept in step with edits of
// the text, as Scintilla's Partitioning keeps them.
//
// Part 0 starts at 0. The starts live in a gap buffer, and a shift of all
// starts behind an edit is not applied at once: it is kept as a pending step
// (the starts of parts after `step_part_` are `step_` too small) and applied
// to a few starts at a time as edits move along. Typing in a document of
// millions of lines so touches a few starts, not all of them.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "gap_buffer.h"

namespace wexlor::detail {

class Partitioning {
public:
    Partitioning() { starts_.InsertValue(0, 0); }

    std::size_t Count() const noexcept { return starts_.size(); }

    std::size_t Start(std::size_t part) const noexcept
    {
        const std::size_t raw = starts_[part];
        return part > step_part_ ? raw + step_ : raw;
    }

    // The part that holds position pos (the last part starting at or before it).
    std::size_t PartOf(std::size_t pos) const noexcept
    {
        std::size_t low = 0;
        std::size_t high = Count();  // answer in [low, high)
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            if (Start(middle) <= pos)
                low = middle;
            else
                high = middle;
        }
        return low;
    }

    // Every start of a part after `part` moves by `delta` (an insertion or,
    // with a negative delta, a removal inside or at the end of that part).
    void Shift(std::size_t part, std::ptrdiff_t delta)
    {
        if (delta == 0)
            return;
        if (step_ != 0) {
            if (part >= step_part_) {
                ApplyStep(part);
            } else if (step_part_ - part < Count() / 16) {
                BackStep(part);
            } else {
                ApplyStep(Count() - 1);
                step_part_ = part;
            }
        } else {
            step_part_ = part;
        }
        step_ += static_cast<std::size_t>(delta);  // wraps for negative deltas, as unsigned arithmetic does
    }

    // A new part starting at pos becomes part number `part` (pos in current terms).
    void Insert(std::size_t part, std::size_t pos)
    {
        if (part <= step_part_) {
            starts_.InsertValue(part, pos);
            ++step_part_;  // the parts that move up keep their side of the step
        } else {
            starts_.InsertValue(part, pos - step_);  // read back with the step added
        }
    }

    // Part `part` (not part 0) joins the part before it.
    void Erase(std::size_t part)
    {
        starts_.Erase(part, 1);
        if (part <= step_part_)
            --step_part_;
    }

    // The storage of the starts, emptied, for building them anew: its
    // memory is used again rather than fresh memory (tens of megabytes for
    // a large document, each page of which would cost a fault on first touch).
    std::vector<std::size_t> TakeStorage()
    {
        std::vector<std::size_t> storage = starts_.Take();
        storage.clear();
        return storage;
    }

    // Room for `count` more parts from part `part` on: inserting no more
    // there cannot fail for want of memory.
    void MakeRoom(std::size_t part, std::size_t count) { starts_.MakeRoom(part, count); }

    // Part 0 alone again, in the storage there is (nothing to allocate).
    void Reset() noexcept
    {
        starts_.Erase(0, starts_.size());
        starts_.InsertValue(0, 0);
        step_ = 0;
        step_part_ = 0;
    }

    // Replaces every start (the text was replaced as a whole); the first is 0.
    void Assign(std::vector<std::size_t> starts)
    {
        starts_.Assign(std::move(starts));
        step_ = 0;
        step_part_ = 0;
    }

private:
    // Applies the pending step to the starts of parts up to `part`, which is
    // not before the step's edge.
    void ApplyStep(std::size_t part)
    {
        if (step_ != 0) {
            for (std::size_t i = step_part_ + 1; i <= part; ++i)
                starts_[i] += step_;
        }
        step_part_ = part;
        if (step_part_ >= Count() - 1)
            step_ = 0;
    }

    // Takes the step back from the starts of parts after `part` up to the
    // step's edge, so that the step begins after `part`.
    void BackStep(std::size_t part)
    {
        for (std::size_t i = part + 1; i <= step_part_; ++i)
            starts_[i] -= step_;
        step_part_ = part;
    }

    GapBuffer<std::vector<std::size_t>> starts_;
    std::size_t step_part_ = 0;  // starts of parts after this one are pending `step_`
    std::size_t step_ = 0;
};

}  // namespace wexlor::detail
