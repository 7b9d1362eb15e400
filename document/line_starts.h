#pragma once
// The positions where lines start, kept in step with edits of the text.
//
// Line 0 starts at 0; every other start is the position right after a line
// break. The starts live in a gap buffer, and a shift of all starts behind an
// edit is not applied at once: it is kept as a pending step (the starts of
// lines after `step_line_` are `step_` too small) and applied to a few starts
// at a time as edits move along. Typing in a document of millions of lines
// so touches a few starts, not all of them.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "gap_buffer.h"

namespace wexlor::detail {

class LineStarts {
public:
    LineStarts() { starts_.InsertValue(0, 0); }

    std::size_t Count() const noexcept { return starts_.size(); }

    std::size_t Start(std::size_t line) const noexcept
    {
        const std::size_t raw = starts_[line];
        return line > step_line_ ? raw + step_ : raw;
    }

    // The line that holds position pos (the last line starting at or before it).
    std::size_t LineOf(std::size_t pos) const noexcept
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

    // Every start of a line after `line` moves by `delta` (an insertion or,
    // with a negative delta, a removal inside or at the end of that line).
    void Shift(std::size_t line, std::ptrdiff_t delta)
    {
        if (delta == 0)
            return;
        if (step_ != 0) {
            if (line >= step_line_) {
                ApplyStep(line);
            } else if (step_line_ - line < Count() / 16) {
                BackStep(line);
            } else {
                ApplyStep(Count() - 1);
                step_line_ = line;
            }
        } else {
            step_line_ = line;
        }
        step_ += static_cast<std::size_t>(delta);  // wraps for negative deltas, as unsigned arithmetic does
    }

    // A new line starting at pos becomes line `line` (pos in current terms).
    void Insert(std::size_t line, std::size_t pos)
    {
        if (line <= step_line_) {
            starts_.InsertValue(line, pos);
            ++step_line_;  // the lines that move up keep their side of the step
        } else {
            starts_.InsertValue(line, pos - step_);  // read back with the step added
        }
    }

    // Line `line` (not line 0) joins the line before it.
    void Erase(std::size_t line)
    {
        starts_.Erase(line, 1);
        if (line <= step_line_)
            --step_line_;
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

    // Replaces every start (the text was replaced as a whole); the first is 0.
    void Assign(std::vector<std::size_t> starts)
    {
        starts_.Assign(std::move(starts));
        step_ = 0;
        step_line_ = 0;
    }

private:
    // Applies the pending step to the starts of lines up to `line`, which is
    // not before the step's edge.
    void ApplyStep(std::size_t line)
    {
        if (step_ != 0) {
            for (std::size_t i = step_line_ + 1; i <= line; ++i)
                starts_[i] += step_;
        }
        step_line_ = line;
        if (step_line_ >= Count() - 1)
            step_ = 0;
    }

    // Takes the step back from the starts of lines after `line` up to the
    // step's edge, so that the step begins after `line`.
    void BackStep(std::size_t line)
    {
        for (std::size_t i = line + 1; i <= step_line_; ++i)
            starts_[i] -= step_;
        step_line_ = line;
    }

    GapBuffer<std::vector<std::size_t>> starts_;
    std::size_t step_line_ = 0;  // starts of lines after this one are pending `step_`
    std::size_t step_ = 0;
};

}  // namespace wexlor::detail
