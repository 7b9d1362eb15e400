#include "line_index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "wexlor/codepage936.h"
#include "wexlor/large_memory.h"

namespace wexlor::detail {
namespace {

// Line starts of text[from, to) appended to `starts`, with room made for
// all of them at once (lines of some 30 bytes), a step at a time:
// `after_step(at)` is called after each (it may throw to stop the scan);
// where the text ends.
template <class AfterStep>
std::size_t ScanLineStarts(const unsigned char* text, std::size_t from, std::size_t to, std::size_t length,
                           std::vector<std::size_t>& starts, unsigned* kinds, AfterStep after_step)
{
    if (starts.capacity() - starts.size() < (to - from) / 28) {
        starts.reserve(starts.size() + (to - from) / 28);
        AdviseLargePages(starts);
    }
    for (std::size_t at = from; at < to;) {
        const std::size_t step_end = to - at > Progress::kStep ? at + Progress::kStep : to;
        const std::size_t end = AppendLineStarts(text, at, step_end, length, starts, kinds);
        if (end < step_end)
            return end;
        at = step_end;
        after_step(at);
    }
    return to;
}

// The scan on the second thread was told to stop.
struct Abandoned {};

// Texts from this size on are scanned in two halves at once: reading tens
// of megabytes is bound by memory, and a second core reads too.
constexpr std::size_t kScanInTwo = std::size_t{8} << 20;

}  // namespace

std::size_t LineIndex::Rebuild(const unsigned char* text, std::size_t length)
{
    std::vector<std::size_t> starts = starts_.TakeStorage();
    try {
        const std::size_t end = Scan(text, length, starts);
        starts_.Assign(std::move(starts));
        return end;
    } catch (...) {
        // The storage stays, for Restore (part 0 alone meanwhile).
        starts.clear();
        starts.push_back(0);  // within its capacity
        starts_.Assign(std::move(starts));
        throw;
    }
}

void LineIndex::Restore(const unsigned char* text, std::size_t length) noexcept
{
    // The storage held these starts before: they fit without growing it.
    std::vector<std::size_t> starts = starts_.TakeStorage();
    starts.push_back(0);
    AppendLineStarts(text, 0, length, length, starts);
    starts_.Assign(std::move(starts));
}

std::size_t LineIndex::Scan(const unsigned char* text, std::size_t length, std::vector<std::size_t>& starts,
                            unsigned* kinds, const Progress& progress)
{
    starts.push_back(0);
    std::size_t end = length;
    if (length < kScanInTwo) {
        end =
            ScanLineStarts(text, 0, length, length, starts, kinds, [&](std::size_t at) { progress.Tell(at, length); });
    } else {
        const std::size_t middle = (length / 2) & ~std::size_t{63};
        std::vector<std::size_t> second;
        std::size_t second_end = length;
        unsigned second_kinds = 0;
        std::exception_ptr failure;
        std::atomic<bool> abandon{false};
        std::thread helper([&]() noexcept {
            try {
                second_end = ScanLineStarts(text, middle, length, length, second, kinds ? &second_kinds : nullptr,
                                            [&](std::size_t) {
                                                if (abandon.load(std::memory_order_relaxed))
                                                    throw Abandoned{};
                                            });
            } catch (const Abandoned&) {
                // the first half failed or was stopped: that is what is told
            } catch (...) {
                failure = std::current_exception();
            }
        });
        std::size_t first_end = 0;
        try {
            // Told for both halves, which go at about the same pace.
            first_end = ScanLineStarts(text, 0, middle, length, starts, kinds,
                                       [&](std::size_t at) { progress.Tell(2 * at, length); });
        } catch (...) {
            abandon = true;
            helper.join();
            throw;
        }
        helper.join();
        if (failure)
            std::rethrow_exception(failure);
        if (first_end < middle) {
            end = first_end;
        } else {
            // With room to grow (untouched until used), as a text has:
            // the first line inserted does not copy every start.
            const std::size_t count = starts.size() + second.size();
            if (starts.capacity() < count) {
                starts.reserve(count + count / 8);
                AdviseLargePages(starts);
            }
            starts.insert(starts.end(), second.begin(), second.end());
            end = second_end;
            if (kinds)
                *kinds |= second_kinds;
        }
    }
    return end;
}

std::size_t LineIndex::StartsBroughtBy(std::string_view inserted) noexcept
{
    // A start after every break inserted, and at most one more at each end.
    return 2 + static_cast<std::size_t>(std::count_if(inserted.begin(), inserted.end(), [](char b) {
               return IsLineBreakByte(static_cast<unsigned char>(b));
           }));
}

void LineIndex::MakeRoom(std::size_t pos, std::size_t starts) { starts_.MakeRoom(LineOf(pos) + 1, starts); }

void LineIndex::Update(const TextBuffer& text, std::size_t pos, std::size_t removed, std::size_t inserted)
{
    // A line start s depends on the bytes s - 1 and s: the starts in
    // [pos, pos + removed] go and those in [pos, pos + inserted] are found
    // anew; the ones behind move along.
    const std::size_t first_possible = std::max<std::size_t>(pos, 1);
    std::size_t line = starts_.PartOf(first_possible);
    if (starts_.Start(line) < first_possible)
        ++line;
    while (line < starts_.Count() && starts_.Start(line) <= pos + removed)
        starts_.Erase(line);
    starts_.Shift(line - 1, static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed));

    const std::size_t length = text.size();
    const std::size_t end = std::min(pos + inserted + 1, length + 1);
    for (std::size_t s = first_possible; s < end; ++s) {
        if (StartsLineAfter(ByteAt(text, s - 1), s < length ? ByteAt(text, s) : 0))
            starts_.Insert(line++, s);
    }
}

void LineIndex::Check(const TextBuffer& text) const
{
    std::size_t line = 1;
    for (std::size_t s = 1; s <= text.size(); ++s) {
        if (!StartsLineAfter(ByteAt(text, s - 1), s < text.size() ? ByteAt(text, s) : 0))
            continue;
        if (line >= Count() || Start(line) != s)
            throw std::logic_error("line " + std::to_string(line) + " should start at " + std::to_string(s));
        ++line;
    }
    if (line != Count() || Start(0) != 0)
        throw std::logic_error("the text has " + std::to_string(line) + " lines, not " + std::to_string(Count()));
}

}  // namespace wexlor::detail
