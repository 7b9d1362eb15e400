// libFuzzer target: the recovery journal. The input is read twice: as the
// bytes of a journal after its mark (anything at all: reading never fails
// and never gives half a record), and as a script of steps that is written
// as a journal, cut and damaged where the script says, and read back: what
// is read is exactly a prefix of the steps written, and replaying it on a
// document does what replaying those steps does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_script.h"
#include "wexlor/journal.h"

using namespace wexlor;
using wexlor::testing::Check;
using wexlor::testing::Script;

namespace {

// Each code listing makes the text four times as long: a few at most.
bool SmallEnough(const std::vector<JournalStep>& steps)
{
    int listings = 0;
    for (const JournalStep& step : steps)
        listings += step.kind == JournalStep::Kind::Command && step.command == TextCommand::CodeListing ? 1 : 0;
    return listings <= 2;
}

std::string Replayed(const JournalBase& base, const std::vector<JournalStep>& steps)
{
    Document document;
    document.SetText(base.text);
    ReplayJournal(steps, document);
    return std::string(document.View());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const JournalContent any = DecodeJournal("WEXLORJ1" + std::string(input));
    if (any.has_base && any.base.text.size() < 4096 && SmallEnough(any.steps))
        (void)Replayed(any.base, any.steps);

    Script script{input};
    JournalBase base;
    base.text = script.Text(40);
    std::vector<JournalStep> steps;
    std::string bytes = EncodeJournalStart(base);
    std::vector<std::size_t> ends{bytes.size()};
    for (unsigned count = script.Byte() % 16; count > 0; --count) {
        JournalStep step;
        step.kind = static_cast<JournalStep::Kind>(1 + script.Byte() % 5);
        step.pos = script.Byte() % 48;
        step.removed = script.Byte() % 4;
        step.typing = script.Byte() % 2 == 0;
        step.bytes = script.Text(6);
        step.command = static_cast<TextCommand>(1 + script.Byte() % 4);
        step.source = script.Text(3);
        step.replacement = script.Text(3);
        if (step.kind != JournalStep::Kind::Replace) {
            step.pos = step.removed = 0;
            step.typing = false;
            step.bytes.clear();
        }
        if (step.kind != JournalStep::Kind::Command) {
            step.command = TextCommand::UpperCase;
            step.source.clear();
            step.replacement.clear();
        }
        steps.push_back(step);
        if (!SmallEnough(steps))
            steps.back().command = TextCommand::UpperCase;
        bytes += EncodeJournalStep(steps.back());
        ends.push_back(bytes.size());
    }
    // Cut (a power cut) and damage one byte, as the script says.
    const std::size_t cut = bytes.size() - script.Byte() * 7 % (bytes.size() + 1);
    bytes.resize(cut);
    const unsigned damage = script.Byte();
    std::size_t damaged_at = bytes.size();
    if (damage % 2 == 1 && !bytes.empty()) {
        damaged_at = (damage * 31u + script.Byte()) % bytes.size();
        bytes[damaged_at] = static_cast<char>(bytes[damaged_at] ^ (1 + script.Byte() % 255));
    }
    const JournalContent content = DecodeJournal(bytes);
    // The records wholly before the cut and the damage are read; no more.
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= std::min(cut, damaged_at))
        ++whole;
    Check(content.has_base == (whole > 0));
    if (whole == 0)
        return 0;
    Check(content.base == base);
    Check(content.steps.size() == whole - 1);
    for (std::size_t k = 0; k < content.steps.size(); ++k)
        Check(content.steps[k] == steps[k]);
    Check(Replayed(content.base, content.steps) ==
          Replayed(base,
                   std::vector<JournalStep>(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(whole - 1))));
    return 0;
}
