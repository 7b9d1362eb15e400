#include "save_point.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace wexlor::detail {
namespace {

// The text at the save point, told by how it differs from a text: bytes
// [begin, end) of that text are `bytes` in it. Built by taking the steps
// between the two back (or forward) one by one, so it stays as small as
// the stretch they touched.
class Difference {
public:
    explicit Difference(const Document& base) : base_(base) {}

    // The text this describes gets `inserted` in place of its bytes
    // [pos, pos + erased). False when the difference would outgrow `budget`
    // (bytes left to copy).
    bool Apply(std::size_t pos, std::size_t erased, std::string_view inserted, std::size_t& budget)
    {
        if (!any_) {
            if (inserted.size() > budget)
                return false;
            budget -= inserted.size();
            any_ = true;
            begin_ = pos;
            end_ = pos + erased;
            bytes_.assign(inserted);
            return true;
        }
        // The stretch of the described text that differs grows to cover the change.
        const std::size_t low = std::min(pos, begin_);
        const std::size_t high = std::max(pos + erased, begin_ + bytes_.size());
        const std::size_t size = high - low - erased + inserted.size();
        if (size > budget)
            return false;
        budget -= size;
        std::string bytes = Slice(low, pos);
        bytes += inserted;
        bytes += Slice(pos + erased, high);
        end_ = high - (begin_ + bytes_.size()) + end_;
        begin_ = low;
        bytes_ = std::move(bytes);
        return true;
    }

    // The base text plus this difference equals the base text.
    bool None() const
    {
        return !any_ || (bytes_.size() == end_ - begin_ && base_.Bytes(begin_, end_ - begin_) == bytes_);
    }

private:
    // Bytes [from, to) of the described text.
    std::string Slice(std::size_t from, std::size_t to) const
    {
        std::string out;
        const std::size_t middle = begin_ + bytes_.size();
        for (std::size_t at = from; at < to;) {
            if (at < begin_) {
                const std::size_t upto = std::min(to, begin_);
                out += base_.Bytes(at, upto - at);
                at = upto;
            } else if (at < middle) {
                const std::size_t upto = std::min(to, middle);
                out.append(bytes_, at - begin_, upto - at);
                at = upto;
            } else {
                out += base_.Bytes(at - middle + end_, to - at);
                at = to;
            }
        }
        return out;
    }

    const Document& base_;
    bool any_ = false;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string bytes_;
};

}  // namespace

bool DiffersFromSaved(const Document& now, const UndoHistory& history)
{
    if (!history.ReachesSavePoint())
        return true;
    const std::size_t saved = history.Saved();
    const std::size_t done = history.Done();
    if (saved == done)
        return false;
    // The steps between here and the save point, taken back (or done again)
    // on a description of the text: changed unless they cancel out.
    Difference text(now);
    std::size_t budget = kDifferenceBudget;
    if (saved < done) {
        for (std::size_t k = done; k-- > saved;) {
            const UndoAction& a = history.Action(k);
            if (!(a.insertion ? text.Apply(a.pos, a.length, {}, budget) : text.Apply(a.pos, 0, a.bytes, budget)))
                return true;
        }
    } else {
        for (std::size_t k = done; k < saved; ++k) {
            const UndoAction& a = history.Action(k);
            if (!(a.insertion ? text.Apply(a.pos, 0, a.bytes, budget) : text.Apply(a.pos, a.length, {}, budget)))
                return true;
        }
    }
    return !text.None();
}

}  // namespace wexlor::detail
