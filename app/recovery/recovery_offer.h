#pragma once
// RecoveryOffer: at start, the unsaved work that programs which died left
// (their recovery journals) is offered one journal at a time: 恢复 rebuilds
// it in the document, 放弃 removes the journal, 以后再说 keeps it for the
// next start. The question is asked at once, told from the journal alone;
// the work is rebuilt beside the window (its base file read and checked,
// its steps made again), which 取消 stops, keeping the journal as 以后再说.
// A file changed since whose text the journal has no copy of can have the
// work made again on it as it is now, which the question says may differ.
// Steps that cannot be made again are said, and the work before them is
// taken only when the user says so; the journal then stays whole on disk.

#include <cstddef>
#include <filesystem>

#include "window/command_context.h"

namespace wexlor {

class RecoveryOffer {
public:
    explicit RecoveryOffer(const CommandContext& context) : c_(context) {}

    // Offers the left work until one journal is restored; true when one was.
    // A journal that cannot be read is said, and the others are offered.
    bool OfferLeftWork();

private:
    // Asks what becomes of one left journal; true once its work is restored.
    bool Offer(const std::filesystem::path& path);
    // `applied` of `steps` could be made again: whether to take those.
    bool TakePartOfTheWork(std::size_t steps, std::size_t applied);

    CommandContext c_;
};

}  // namespace wexlor
