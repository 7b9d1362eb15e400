#pragma once
// Large buffers (a text of megabytes, its line starts): the system is asked
// to back them with large pages where it offers them (Linux's transparent
// huge pages, given on request), so that filling a gigabyte of fresh memory
// takes one page fault per 2 MiB instead of one per 4 KiB. On a virtual
// machine those faults cost more than reading the file itself. A hint only:
// nothing changes but the time (and memory is taken in steps of 2 MiB).
// One file per system (memory/large_memory_*.cpp).

#include <cstddef>

namespace wexlor {

// Buffers from this size on are worth the hint.
constexpr std::size_t kLargeBuffer = std::size_t{4} << 20;

// Asks for large pages for the whole pages inside [data, data + bytes), a
// buffer not yet written (fresh from the allocator); nothing for a buffer
// smaller than kLargeBuffer, or where the system has no such request.
void AdviseLargePages(void* data, std::size_t bytes) noexcept;

// The same for the capacity of a string or vector just reserved.
template <class Container>
void AdviseLargePages(Container& reserved) noexcept
{
    AdviseLargePages(reserved.data(), reserved.capacity() * sizeof(*reserved.data()));
}

}  // namespace wexlor
