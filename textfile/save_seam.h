#pragma once
// A seam for the tests of the save: a failure injected at one step, and a
// look at the new file before its first byte. Both are empty in the program.

#include <cstddef>
#include <functional>

namespace wexlor::save_seam {

enum class Step { kOwner, kMode, kAttributes, kReserve, kWrite, kSyncFile, kReplace, kSyncFolder, kCopy, kTruncate };

// Returns the error to fail `step` with, or 0 to let it run.
extern std::function<int(Step)> fail;
// Called with the new file's descriptor once its owner and mode are set,
// before any byte of the document is in it.
extern std::function<void(int)> before_first_byte;

// Called as the save reaches a step, before it is taken: the copy of the
// old text (made, not yet synced), the write (after `write_pause_after`
// bytes of the document went in), the cut to length. A test stops a save
// there: a child killed while it waits.
extern std::function<void(Step)> reached;
extern std::size_t write_pause_after;

// The error injected for `step`, or 0 (always 0 in the program).
inline int Injected(Step step) { return fail ? fail(step) : 0; }
inline void Reached(Step step)
{
    if (reached)
        reached(step);
}

}  // namespace wexlor::save_seam
