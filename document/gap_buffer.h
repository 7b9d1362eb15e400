#pragma once
// A gap buffer: the elements in one block with a gap at the last edit
// point, so that a run of edits in one place moves nothing but the gap.
// Moving the gap costs the distance it moves; Contiguous() closes it to the
// end so the whole content can be read as one range.

#include <algorithm>
#include <cstddef>
#include <utility>

namespace wexlor::detail {

template <class Container>
class GapBuffer {
public:
    using T = typename Container::value_type;

    GapBuffer() = default;
    explicit GapBuffer(Container content) : body_(std::move(content)), part1_(body_.size()) {}

    std::size_t size() const noexcept { return body_.size() - gap_; }

    T operator[](std::size_t i) const noexcept { return i < part1_ ? body_[i] : body_[i + gap_]; }
    T& operator[](std::size_t i) noexcept { return i < part1_ ? body_[i] : body_[i + gap_]; }

    void Insert(std::size_t at, const T* values, std::size_t count)
    {
        if (count == 0)
            return;
        Reserve(at, count);
        std::copy_n(values, count, body_.data() + part1_);
        part1_ += count;
        gap_ -= count;
    }

    void InsertValue(std::size_t at, T value) { Insert(at, &value, 1); }

    void Erase(std::size_t at, std::size_t count)
    {
        if (count == 0)
            return;
        if (at == 0 && count == size()) {  // everything: keep the storage, drop the content
            part1_ = 0;
            gap_ = body_.size();
            return;
        }
        MoveGapTo(at);
        gap_ += count;
    }

    // Room for `count` more at `at` (the gap moved there and grown if need
    // be), so that a change there that inserts no more cannot fail for
    // want of memory: a failure comes here, before anything changed.
    void MakeRoom(std::size_t at, std::size_t count) { Reserve(at, count); }

    // The whole content as one block (the gap moved to the end).
    const T* Contiguous()
    {
        MoveGapTo(size());
        return body_.data();
    }

    // Copies [at, at + count) to out.
    void CopyOut(std::size_t at, std::size_t count, T* out) const
    {
        const std::size_t first = at < part1_ ? std::min(count, part1_ - at) : 0;
        std::copy_n(body_.data() + at, first, out);
        std::copy_n(body_.data() + at + first + gap_, count - first, out + first);
    }

    // Hands the content over (no copy) and leaves the buffer empty.
    Container Take()
    {
        MoveGapTo(size());
        body_.resize(part1_);
        Container out = std::move(body_);
        *this = GapBuffer();
        return out;
    }

    // Replaces the content (no copy).
    void Assign(Container content) { *this = GapBuffer(std::move(content)); }

private:
    void MoveGapTo(std::size_t at)
    {
        if (at == part1_)
            return;
        T* data = body_.data();
        if (at < part1_)  // the elements in [at, part1_) go behind the gap
            std::move_backward(data + at, data + part1_, data + part1_ + gap_);
        else  // the elements in [part1_ + gap_, at + gap_) come in front of it
            std::move(data + part1_ + gap_, data + at + gap_, data + part1_);
        part1_ = at;
    }

    // Makes room for `count` more at `at`: the gap there and at least that long.
    void Reserve(std::size_t at, std::size_t count)
    {
        MoveGapTo(at);
        if (gap_ >= count)
            return;
        const std::size_t length = size();
        const std::size_t needed = count - gap_;
        std::size_t grow = std::max({needed, length / 2, std::size_t{64}});
        // Room the storage has beyond its content is used first, a step at
        // a time (each step is cleared as it comes into use): no copy of
        // the whole content.
        const std::size_t room = body_.capacity() - body_.size();
        if (room >= needed)
            grow = std::min(room, std::max(needed, kRoomStep));
        const std::size_t part2 = length - part1_;
        body_.resize(body_.size() + grow);
        T* data = body_.data();
        std::move_backward(data + part1_ + gap_, data + part1_ + gap_ + part2, data + body_.size());
        gap_ += grow;
    }

    static constexpr std::size_t kRoomStep = std::size_t{64} << 10;

    Container body_;
    std::size_t part1_ = 0;  // elements before the gap
    std::size_t gap_ = 0;  // length of the gap
};

}  // namespace wexlor::detail
