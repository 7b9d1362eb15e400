#pragma once
// For tests that change a file right after Wexlor read or wrote it: the
// system gives change times from a clock that moves in ticks of some
// milliseconds, so a change within the same tick keeps the change time.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "wexlor/file_identity.h"

namespace wexlor::testing {

// Waits until a file written now gets a change time after that of `file`.
inline void WaitForTheClockPast(const std::filesystem::path& file)
{
    const std::int64_t changed = IdentityOf(file).value().changed;
    const std::filesystem::path probe = file.parent_path() / ".clock-probe";
    for (int round = 0;; ++round) {
        std::ofstream(probe, std::ios::binary) << round;
        if (IdentityOf(probe).value().changed > changed)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::filesystem::remove(probe);
}

}  // namespace wexlor::testing
