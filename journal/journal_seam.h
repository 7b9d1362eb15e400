#pragma once
// A seam for the tests of the journal's file: a failure injected at one of
// its steps (empty in the program).

#include <functional>

namespace wexlor::journal_seam {

enum class Step { kSyncFolder };

// Returns the error to fail `step` with, or 0 to let it run; called each
// time the step is reached.
extern std::function<int(Step)> fail;

inline int Injected(Step step) { return fail ? fail(step) : 0; }

}  // namespace wexlor::journal_seam
