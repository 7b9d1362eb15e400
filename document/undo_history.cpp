#include "undo_history.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace wexlor::detail {

// What an action takes: its record, and the storage of its bytes when they
// have storage of their own (short strings live inside the record).
std::size_t UndoHistory::Weight(const UndoAction& a) noexcept
{
    static const std::size_t kInline = std::string().capacity();
    return sizeof(UndoAction) + (a.bytes.capacity() > kInline ? a.bytes.capacity() : 0);
}

void UndoHistory::Push(UndoAction action)
{
    actions_.push_back(std::move(action));
    held_ += Weight(actions_.back());
}

void UndoHistory::Pop() noexcept
{
    held_ -= Weight(actions_.back());
    actions_.pop_back();
}

bool UndoHistory::Record(std::size_t pos, std::string removed, std::size_t inserted, bool typing)
{
    const std::size_t count = removed.size();
    UndoAction* last = typing && typing_open_ && done_ > 0 && done_ == actions_.size() ? &actions_[done_ - 1] : nullptr;
    const bool typed_on = last && count == 0 && last->insertion && last->pos + last->length == pos;
    const bool backspace = last && inserted == 0 && !last->insertion && last->pos == pos + count;
    const bool deleted_on = last && inserted == 0 && !last->insertion && last->pos == pos;
    if (typed_on || backspace || deleted_on) {
        const std::size_t weight = Weight(*last);
        if (typed_on) {
            last->length += inserted;
        } else if (backspace) {
            last->bytes.insert(0, removed);  // (a failure leaves the bytes as they were)
            last->pos = pos;
            last->length += count;
        } else {
            last->bytes += removed;
            last->length += count;
        }
        held_ = held_ - weight + Weight(*last);
    } else {
        // The new actions go at the end first; what could be redone goes
        // once they are in, so that a failure leaves the history as it was.
        const std::size_t old_size = actions_.size();
        try {
            if (count > 0)
                Push({false, true, pos, count, std::move(removed)});
            if (inserted > 0)
                Push({true, count == 0, pos, inserted, {}});
        } catch (...) {
            while (actions_.size() > old_size)
                Pop();
            throw;
        }
        DropRedo(old_size);
    }
    typing_open_ = typing;
    return typed_on || backspace || deleted_on;
}

void UndoHistory::DropRedo(std::size_t end_of_redo) noexcept
{
    if (saved_ != kLost && saved_ > done_)
        saved_ = kLost;  // the save point was among what could be redone
    for (std::size_t k = done_; k < end_of_redo; ++k) {
        held_ -= Weight(actions_[k]);
        // Their storage goes now: the new actions behind them move into
        // their places, and a string moved into one keeps that one's
        // storage when it is short itself.
        std::string().swap(actions_[k].bytes);
    }
    actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(done_),
                   actions_.begin() + static_cast<std::ptrdiff_t>(end_of_redo));
    done_ = actions_.size();
}

UndoHistory::Step UndoHistory::StepToUndo() const noexcept
{
    if (done_ == 0)
        return {};
    std::size_t first = done_ - 1;
    while (first > 0 && !actions_[first].step_start)
        --first;
    return {first, done_ - first};
}

UndoHistory::Step UndoHistory::StepToRedo() const noexcept
{
    std::size_t end = done_;
    if (end == actions_.size())
        return {done_, 0};
    ++end;
    while (end < actions_.size() && !actions_[end].step_start)
        ++end;
    return {done_, end - done_};
}

std::size_t UndoHistory::WeightOf(Step step) const noexcept
{
    std::size_t weight = 0;
    for (std::size_t k = step.first; k < step.first + step.count; ++k)
        weight += Weight(actions_[k]);
    return weight;
}

void UndoHistory::Undone(Step step, std::size_t weight_before) noexcept
{
    held_ = held_ - weight_before + WeightOf(step);
    done_ = step.first;
    typing_open_ = false;
}

void UndoHistory::Redone(Step step, std::size_t weight_before) noexcept
{
    held_ = held_ - weight_before + WeightOf(step);
    done_ = step.first + step.count;
    typing_open_ = false;
}

void UndoHistory::PrepareWhole(bool removes, bool inserts, const TextOrigin& origin)
{
    const std::size_t old_size = actions_.size();
    try {
        if (removes)
            Push({false, true, 0, 0, {}, origin.kind, origin.command});
        if (inserts)
            Push({true, !removes, 0, 0, {}, origin.kind, origin.command});
    } catch (...) {
        while (actions_.size() > old_size)
            Pop();
        throw;
    }
    placeholders_ = actions_.size() - old_size;
}

void UndoHistory::CompleteWhole(std::string removed, std::size_t inserted) noexcept
{
    const std::size_t first = actions_.size() - placeholders_;
    std::size_t k = first;
    if (k < actions_.size() && !actions_[k].insertion) {
        held_ -= Weight(actions_[k]);
        actions_[k].length = removed.size();
        actions_[k].bytes = std::move(removed);
        held_ += Weight(actions_[k]);
        ++k;
    }
    if (k < actions_.size()) {
        if (inserted > 0)
            actions_[k].length = inserted;
        else
            Pop();  // the new text was cut to nothing at a zero byte
    }
    placeholders_ = 0;
    if (actions_.size() > first)
        DropRedo(first);
    typing_open_ = false;
}

void UndoHistory::AbandonWhole() noexcept
{
    for (; placeholders_ > 0; --placeholders_)
        Pop();
}

void UndoHistory::Check() const
{
    std::size_t held = 0;
    for (const UndoAction& a : actions_)
        held += Weight(a);
    if (held != held_)
        throw std::logic_error("the history counts " + std::to_string(held_) + " bytes, its actions take " +
                               std::to_string(held));
    if (done_ > actions_.size() || (!actions_.empty() && !actions_.front().step_start) ||
        (saved_ != kLost && saved_ > actions_.size()))
        throw std::logic_error("the history's marks lie outside it");
}

void UndoHistory::Trim(std::size_t text_length)
{
    const std::size_t limit = std::max(limit_, 2 * text_length);
    while (held_ > limit) {
        // The oldest step: its first action up to the next step's first.
        std::size_t end = 1;
        while (end < actions_.size() && !actions_[end].step_start)
            ++end;
        if (end >= done_)
            break;  // the last step that can be undone stays
        for (std::size_t k = 0; k < end; ++k)
            held_ -= Weight(actions_[k]);
        actions_.erase(actions_.begin(), actions_.begin() + static_cast<std::ptrdiff_t>(end));
        done_ -= end;
        if (saved_ != kLost)
            saved_ = saved_ >= end ? saved_ - end : kLost;
    }
}

}  // namespace wexlor::detail
