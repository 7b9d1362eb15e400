#pragma once
// The history of the document's changes, for undo and redo, with the save
// point's place in it.
//
// A change is one or two actions: the bytes it removed (held while done,
// as the text no longer has them) and the length it inserted (its bytes
// held only while undone). Actions are grouped into steps of undo; typed
// characters, and Backspace or Delete held down, join the step before when
// they continue it. The memory the history takes is kept as a running total
// (each action's record and the storage of its bytes); past a limit the
// oldest steps go.

#include <cstddef>
#include <deque>
#include <string>

#include "wexlor/document.h"

namespace wexlor::detail {

struct UndoAction {
    bool insertion;
    bool step_start;  // the first action of a step of undo
    std::size_t pos;
    std::size_t length;
    std::string bytes;
    // What made its step (on the step's first action): an edit, a file's
    // text, a command.
    TextOrigin::Kind origin = TextOrigin::Kind::Given;
    TextCommand command{};
};

class UndoHistory {
public:
    bool CanUndo() const noexcept { return done_ > 0; }
    bool CanRedo() const noexcept { return done_ < actions_.size(); }

    // Records a change about to be made: at pos, the bytes `removed` go and
    // `inserted` bytes come. `typing` joins it to the step before when it
    // continues it (and the step is still open). Ends what could be redone.
    // A failure (memory) leaves the history as it was. True when it joined
    // the step before.
    bool Record(std::size_t pos, std::string removed, std::size_t inserted, bool typing);
    // The next change starts a step of its own.
    void EndTyping() noexcept { typing_open_ = false; }
    bool TypingOpen() const noexcept { return typing_open_; }

    // The step Undo would undo, and the step Redo would redo: its actions
    // [first, first + count) (count 0: there is none).
    struct Step {
        std::size_t first = 0;
        std::size_t count = 0;
    };
    Step StepToUndo() const noexcept;
    Step StepToRedo() const noexcept;
    UndoAction& At(std::size_t k) noexcept { return actions_[k]; }
    const UndoAction& At(std::size_t k) const noexcept { return actions_[k]; }
    // The memory a step's actions take; after their bytes moved between
    // them and the text, the step is marked undone or redone, given what
    // it took before.
    std::size_t WeightOf(Step step) const noexcept;
    void Undone(Step step, std::size_t weight_before) noexcept;
    void Redone(Step step, std::size_t weight_before) noexcept;

    // A whole new text, recorded in two halves: Prepare before the text
    // changes (a failure leaves the history as it was), then Complete with
    // the old text once it is out (or Abandon when the change failed).
    void PrepareWhole(bool removes, bool inserts, const TextOrigin& origin = {});
    void CompleteWhole(std::string removed, std::size_t inserted) noexcept;
    void AbandonWhole() noexcept;

    // The history keeps the memory it takes to max(limit, 2 * the text's
    // length): the oldest steps go, and the last step that can be undone
    // always stays.
    void SetLimit(std::size_t bytes) noexcept { limit_ = bytes; }
    void Trim(std::size_t text_length);
    std::size_t Memory() const noexcept { return held_; }
    // Throws std::logic_error unless the running total is what the actions
    // take and the marks lie within the history.
    void Check() const;

    // ---- the save point -------------------------------------------------
    // The text as it is now is the saved one.
    void MarkSaved() noexcept
    {
        saved_ = done_;
        typing_open_ = false;  // typing on starts a step of its own: the saved step stays as it is
    }
    // Whether the history still reaches the save point (a change after
    // undoing past it, or old steps dropped, lose it).
    bool ReachesSavePoint() const noexcept { return saved_ != kLost; }
    // How many actions are done now, and were at the save point.
    std::size_t Done() const noexcept { return done_; }
    std::size_t Saved() const noexcept { return saved_; }
    const UndoAction& Action(std::size_t k) const noexcept { return actions_[k]; }

private:
    static constexpr std::size_t kLost = ~std::size_t{0};
    static std::size_t Weight(const UndoAction& a) noexcept;
    void Push(UndoAction action);
    void Pop() noexcept;
    // Ends what could be redone before actions_[end_of_redo] (the actions
    // from there on are new), and a save point there.
    void DropRedo(std::size_t end_of_redo) noexcept;

    // A deque: the oldest steps go from its front without moving the others
    // (moving a string into an emptied one would keep that one's storage).
    std::deque<UndoAction> actions_;
    std::size_t done_ = 0;  // actions_[0, done_) are in the text
    std::size_t saved_ = 0;  // what done_ was at the save point, or kLost
    bool typing_open_ = false;
    std::size_t held_ = 0;  // the sum of the actions' Weight
    std::size_t placeholders_ = 0;  // actions PrepareWhole added
    std::size_t limit_ = std::size_t{256} << 20;
};

}  // namespace wexlor::detail
