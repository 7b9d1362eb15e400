#pragma once
// RecoveryOffer: at start, the unsaved work that programs which died left
// (their recovery journals) is offered one journal at a time: 恢复 rebuilds
// it in the document, 放弃 removes the journal, 以后再说 keeps it for the
// next start.

#include <filesystem>

class QWidget;

namespace wexlor {

class JournalKeeper;

class RecoveryOffer {
public:
    RecoveryOffer(QWidget* window, JournalKeeper& keeper) : window_(window), keeper_(keeper) {}

    // Offers the left work until one journal is restored; true when one was.
    // Failures are shown, and end the offer.
    bool OfferLeftWork();

private:
    // Asks what becomes of one left journal; true once its work is restored.
    bool Offer(const std::filesystem::path& path);

    QWidget* window_;
    JournalKeeper& keeper_;
};

}  // namespace wexlor
