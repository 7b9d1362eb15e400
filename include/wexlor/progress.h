#pragma once
// Long work of the core (a command on the whole text, an import, a save)
// tells how far it got and can be stopped, through a Progress given to it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace wexlor {

// Thrown by work that was told to stop: its input is as it was and it gives
// no result (a stopped save leaves the old file as it was).
class Stopped : public std::exception {
public:
    const char* what() const noexcept override { return "Stopped"; }
};

// Told the bytes done of the total: about every kStep bytes, and once at the
// end with done == total; done never goes down. The report returns false to
// stop the work, which then throws Stopped. An empty Progress tells nothing,
// and the work runs as it does without one.
class Progress {
public:
    using Report = std::function<bool(std::uint64_t done, std::uint64_t total)>;
    static constexpr std::size_t kStep = std::size_t{4} << 20;

    Progress() = default;
    explicit Progress(Report report) : report_(std::move(report)) {}

    explicit operator bool() const noexcept { return static_cast<bool>(report_); }

    // Tells done of total; throws Stopped when told to stop.
    void Tell(std::uint64_t done, std::uint64_t total) const
    {
        if (report_ && !report_(done, total))
            throw Stopped();
    }

    // Part `index` of `parts` equal parts of this work: told done of total,
    // it tells this progress (index * total + done) of (parts * total). It
    // refers to this progress, which must outlive it.
    Progress Part(unsigned index, unsigned parts) const
    {
        if (!report_)
            return Progress();
        return Progress([this, index, parts](std::uint64_t done, std::uint64_t total) {
            Tell(index * total + done, parts * total);
            return true;
        });
    }

private:
    Report report_;
};

}  // namespace wexlor
