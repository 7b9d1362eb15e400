#pragma once
// Filling a string through a raw pointer without zero-filling it first.
//
// ResizeAndOverwrite(s, n, op): op(data, n) writes at most n elements and
// returns how many it wrote; s ends with that length. Where the standard
// library has resize_and_overwrite (C++23) the buffer is not cleared first,
// which spares a pass over tens of megabytes of fresh memory; elsewhere it
// is cleared as resize() does.

#include <cstddef>
#include <exception>
#include <string>

namespace wexlor {

template <class String, class Op>
void ResizeAndOverwrite(String& s, std::size_t n, Op op)
{
#if defined(__cpp_lib_string_resize_and_overwrite)
    // The size handed to the callback is not used: libstdc++ 12.2 hands it
    // the new capacity rather than n (fixed in 12.3).
    s.resize_and_overwrite(n, [&op, n](typename String::value_type* data, std::size_t) { return op(data, n); });
#else
    s.resize(n);
    s.resize(op(s.data(), n));
#endif
}

// The same where op may throw (a Progress that stops the work): an
// exception must not leave resize_and_overwrite's op, so it is caught there,
// the string is left empty, and it is thrown again from here.
template <class String, class Op>
void ResizeAndOverwriteOrThrow(String& s, std::size_t n, Op op)
{
    std::exception_ptr failure;
    ResizeAndOverwrite(s, n, [&](typename String::value_type* data, std::size_t m) -> std::size_t {
        try {
            return op(data, m);
        } catch (...) {
            failure = std::current_exception();
            return 0;
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace wexlor
