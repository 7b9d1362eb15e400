#pragma once
// A seam for the tests of the save: a failure injected at one step, and a
// look at the new file before its first byte. Both are empty in the program.

#include <functional>

namespace wexlor::save_seam {

enum class Step { kOwner, kMode, kAttributes, kReserve, kWrite, kSyncFile, kReplace, kSyncFolder, kCopy, kTruncate };

// Returns the error to fail `step` with, or 0 to let it run.
extern std::function<int(Step)> fail;
// Called with the new file's descriptor once its owner and mode are set,
// before any byte of the document is in it.
extern std::function<void(int)> before_first_byte;

// The error injected for `step`, or 0 (always 0 in the program).
inline int Injected(Step step) { return fail ? fail(step) : 0; }

}  // namespace wexlor::save_seam
