/*
 * Writes and reads the recovery journal and replays it on a document. A journal is the mark
 * "WEXLORJ1", then one start record holding the base text (a snapshot, or a file with its size,
 * time, checksum and perhaps its identity), then one record per editing step. EncodeJournalStart
 * makes the mark and start record; EncodeJournalStep makes each further record for the caller to
 * append. DecodeJournal reads them back, keeping every record before the first bad one and saying
 * why it stopped. ReplayJournal then applies the decoded steps in order, stopping at the first
 * step the document cannot take.
 */
#include "wexlor/journal.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstring>

#include "wexlor/textops.h"

namespace wexlor {
namespace {

constexpr std::string_view kMark = "WEXLORJ1";
// Tells another version's journal apart: the same first seven bytes, a different eighth.
constexpr std::string_view kOtherVersion = "WEXLORJ";
// A record's kind: the base, or a step (its JournalStep::Kind).
constexpr unsigned char kBaseRecord = 0x10;
// No record is larger than this (a snapshot or a paste of 1 GB fits).
constexpr std::uint32_t kLargestPayload = 0x7FFFFFFF;

// Appends the low `bytes` bytes of value, least significant first: 0x0102 with 2 bytes appends 02
// 01.
void PutNumber(std::string& out, std::uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out += static_cast<char>(value >> (8 * k) & 0xFF);
}

// A byte field is an 8-byte length followed by the bytes; Fields::Bytes reads it back.
void PutBytes(std::string& out, std::string_view bytes)
{
    PutNumber(out, bytes.size(), 8);
    out += bytes;
}

// A whole record: length, kind, payload, checksum of kind and payload.
std::string Record(unsigned char kind, const std::string& payload)
{
    std::string out;
    // 13 bytes of framing: 4 of length, 1 of kind, 8 of checksum.
    out.reserve(payload.size() + 13);
    PutNumber(out, payload.size(), 4);
    out += static_cast<char>(kind);
    out += payload;
    // The sum covers the kind byte and the payload, not the length before them.
    PutNumber(out, JournalChecksum(std::string_view(out).substr(4)), 8);
    return out;
}

// Reads a payload's fields in order; a field past the end fails it.
class Fields {
public:
    explicit Fields(std::string_view payload) : rest_(payload) {}
    // False both after a failed read and while bytes are left over, so a payload must be consumed
    // exactly.
    bool Done() const noexcept { return ok_ && rest_.empty(); }
    std::uint64_t Number(int bytes)
    {
        // Once a read has failed, every later read returns 0 or empty and the failure sticks.
        if (!ok_ || rest_.size() < static_cast<std::size_t>(bytes)) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int k = 0; k < bytes; ++k)
            value |= std::uint64_t{static_cast<unsigned char>(rest_[static_cast<std::size_t>(k)])} << (8 * k);
        rest_.remove_prefix(static_cast<std::size_t>(bytes));
        return value;
    }
    std::string Bytes()
    {
        const std::uint64_t length = Number(8);
        // A length larger than what remains fails the payload instead of reading past its end.
        if (!ok_ || rest_.size() < length) {
            ok_ = false;
            return {};
        }
        std::string out(rest_.substr(0, length));
        rest_.remove_prefix(length);
        return out;
    }

private:
    std::string_view rest_;
    bool ok_ = true;
};

bool DecodeBase(std::string_view payload, JournalBase& base)
{
    Fields fields(payload);
    // A kind byte that is neither Snapshot nor File is stored but makes the decode fail below.
    const auto kind = static_cast<JournalBase::Kind>(fields.Number(1));
    base.kind = kind;
    if (kind == JournalBase::Kind::Snapshot) {
        base.text = fields.Bytes();
    } else if (kind == JournalBase::Kind::File) {
        base.file = fields.Bytes();
        base.file_size = fields.Number(8);
        base.file_time = static_cast<std::int64_t>(fields.Number(8));
        base.checksum = fields.Number(8);
        base.text = fields.Bytes();
        if (!fields.Done()) {  // its identity follows (journals since it was recorded)
            FileIdentity identity;
            // The identity's size is the file size recorded above, not a field of its own; an
            // identity shorter than its 32 bytes fails a read and so Done.
            identity.size = base.file_size;
            identity.device = fields.Number(8);
            identity.file = fields.Number(8);
            identity.modified = static_cast<std::int64_t>(fields.Number(8));
            identity.changed = static_cast<std::int64_t>(fields.Number(8));
            base.identity = identity;
        }
    } else {
        return false;
    }
    return fields.Done();
}

bool DecodeStep(unsigned char kind, std::string_view payload, JournalStep& step)
{
    Fields fields(payload);
    step.kind = static_cast<JournalStep::Kind>(kind);
    switch (step.kind) {
    case JournalStep::Kind::Replace:
        step.pos = fields.Number(8);
        step.removed = fields.Number(8);
        step.typing = fields.Number(1) != 0;
        step.bytes = fields.Bytes();
        break;
    case JournalStep::Kind::Command: {
        const std::uint64_t command = fields.Number(1);
        // The number must name a command in the table, so the replay never runs one without an
        // entry.
        if (!FindTextCommand(command))
            return false;
        step.command = static_cast<TextCommand>(command);
        step.source = fields.Bytes();
        step.replacement = fields.Bytes();
        break;
    }
    case JournalStep::Kind::Undo:
    case JournalStep::Kind::Redo:
    case JournalStep::Kind::EndTyping:
        break;
    default:
        return false;
    }
    // Undo, Redo and EndTyping carry no payload; any byte in theirs fails the step here.
    return fields.Done();
}

}  // namespace

std::uint64_t JournalChecksum(std::string_view bytes) noexcept { return XXH3_64bits(bytes.data(), bytes.size()); }

std::uint64_t JournalChecksum(std::string_view bytes, const Progress& progress)
{
    // Without a progress, or for at most one step of bytes, the sum is taken at once and a single
    // report follows.
    if (!progress || bytes.size() <= Progress::kStep) {
        const std::uint64_t sum = JournalChecksum(bytes);
        progress.Tell(bytes.size(), bytes.size());
        return sum;
    }
    // A step at a time: the same sum as at once.
    const std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> state(XXH3_createState(), XXH3_freeState);
    if (!state)
        throw std::bad_alloc();
    XXH3_64bits_reset(state.get());
    // Chunks of at most kStep bytes: for 2.5 steps of bytes, progress hears 1, 2 and 2.5 steps
    // done.
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min(Progress::kStep, bytes.size() - done);
        XXH3_64bits_update(state.get(), bytes.data() + done, n);
        done += n;
        progress.Tell(done, bytes.size());
    }
    return XXH3_64bits_digest(state.get());
}

std::string EncodeJournalStart(const JournalBase& base)
{
    std::string payload;
    PutNumber(payload, static_cast<std::uint8_t>(base.kind), 1);
    if (base.kind == JournalBase::Kind::Snapshot) {
        PutBytes(payload, base.text);
    } else {
        PutBytes(payload, base.file);
        PutNumber(payload, base.file_size, 8);
        PutNumber(payload, static_cast<std::uint64_t>(base.file_time), 8);
        PutNumber(payload, base.checksum, 8);
        PutBytes(payload, base.text);
        // Written only when present; DecodeBase tells whether it is there by the bytes left after
        // the text.
        if (base.identity) {
            PutNumber(payload, base.identity->device, 8);
            PutNumber(payload, base.identity->file, 8);
            PutNumber(payload, static_cast<std::uint64_t>(base.identity->modified), 8);
            PutNumber(payload, static_cast<std::uint64_t>(base.identity->changed), 8);
        }
    }
    // Only the start carries the mark; each step is appended as a bare record.
    return std::string(kMark) + Record(kBaseRecord, payload);
}

std::string EncodeJournalStep(const JournalStep& step)
{
    std::string payload;
    switch (step.kind) {
    case JournalStep::Kind::Replace:
        // 25 bytes for pos, removed, the typing flag and the length of bytes.
        payload.reserve(step.bytes.size() + 25);
        PutNumber(payload, step.pos, 8);
        PutNumber(payload, step.removed, 8);
        PutNumber(payload, step.typing ? 1 : 0, 1);
        PutBytes(payload, step.bytes);
        break;
    case JournalStep::Kind::Command:
        PutNumber(payload, static_cast<std::uint8_t>(step.command), 1);
        PutBytes(payload, step.source);
        PutBytes(payload, step.replacement);
        break;
    case JournalStep::Kind::Undo:
    case JournalStep::Kind::Redo:
    case JournalStep::Kind::EndTyping:
        break;
    }
    return Record(static_cast<unsigned char>(step.kind), payload);
}

JournalContent DecodeJournal(std::string_view bytes)
{
    JournalContent content;
    // Bytes that do not begin with the mark are refused whole; no record is read.
    if (bytes.substr(0, kMark.size()) != kMark) {
        // At least eight bytes are needed, so bytes cut off inside the mark are not taken for
        // another version.
        content.other_version = bytes.substr(0, kOtherVersion.size()) == kOtherVersion && bytes.size() >= kMark.size();
        content.problem = content.other_version ? "it was written by another version" : "it is no recovery journal";
        return content;
    }
    std::size_t at = kMark.size();
    // Reads until the bytes run out or the first problem; records before a problem are kept, so a
    // journal whose last write was cut short still gives its earlier steps.
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        // Fewer than 13 bytes cannot hold even an empty record's framing.
        if (left < 13) {
            content.problem = "its last record is cut short";
            break;
        }
        std::uint32_t length = 0;
        for (int k = 0; k < 4; ++k)
            length |= std::uint32_t{static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)])} << (8 * k);
        // left is at least 13 here, so left - 13 cannot wrap: with 20 bytes left, a payload longer
        // than 7 bytes is cut short.
        if (length > kLargestPayload || length > left - 13) {
            content.problem = "its last record is cut short";
            break;
        }
        // The kind byte and the payload, the bytes Record summed.
        const std::string_view checked = bytes.substr(at + 4, 1 + std::size_t{length});
        std::uint64_t checksum = 0;
        for (int k = 0; k < 8; ++k)
            checksum |= std::uint64_t{static_cast<unsigned char>(bytes[at + 5 + length + static_cast<std::size_t>(k)])}
                        << (8 * k);
        if (checksum != JournalChecksum(checked)) {
            content.problem = "a record is damaged";
            break;
        }
        const auto kind = static_cast<unsigned char>(checked[0]);
        const std::string_view payload = checked.substr(1);
        // The first record must be the start; a step in its place counts as a damaged start.
        if (!content.has_base) {
            if (kind != kBaseRecord || !DecodeBase(payload, content.base)) {
                content.problem = "its start is damaged";
                break;
            }
            content.has_base = true;
        } else {
            JournalStep step;
            if (!DecodeStep(kind, payload, step)) {
                content.problem = "a record is of an unknown kind";
                break;
            }
            content.steps.push_back(std::move(step));
        }
        at += 13 + std::size_t{length};
        // The offset just past each good record: a start record with 5 payload bytes right after
        // the 8-byte mark ends at 26.
        content.ends.push_back(at);
    }
    // Only the mark, or nothing after it, gives no start and no other problem.
    if (!content.has_base && content.problem.empty())
        content.problem = "its start is cut short";
    return content;
}

std::size_t ReplayJournal(const std::vector<JournalStep>& steps, Document& document, const Progress& progress)
{
    std::size_t applied = 0;
    for (const JournalStep& step : steps) {
        progress.Tell(applied, steps.size());
        switch (step.kind) {
        case JournalStep::Kind::Replace:
            // A step that does not fit the document ends the replay there; the count returned
            // tells the caller how many steps were applied.
            if (step.pos > document.Length() || step.removed > document.Length() - step.pos)
                return applied;
            document.Replace(static_cast<std::size_t>(step.pos), static_cast<std::size_t>(step.removed), step.bytes,
                             step.typing);
            break;
        case JournalStep::Kind::Command: {
            // Replace needs a non-empty source (RunTextCommand's precondition), so such a step
            // ends the replay instead of running.
            if (InfoOf(step.command).takes_strings && step.source.empty())
                return applied;
            // A command on a large text takes long: a stop is heard at its
            // reports too (each tells the replay where it stands again).
            const Progress within = progress ? Progress([&](std::uint64_t, std::uint64_t) {
                progress.Tell(applied, steps.size());
                return true;
            })
                                             : Progress();
            // The command's result replaces the whole text, with an origin that names the command
            // and its strings.
            document.SetText(
                RunTextCommand(step.command, document.View(), step.source, step.replacement, within).TakeBytes(),
                TextOrigin::OfCommand(step.command, step.source, step.replacement));
            break;
        }
        case JournalStep::Kind::Undo:
            // Undo or Redo with nothing to take back ends the replay, as an out-of-range Replace
            // does.
            if (!document.CanUndo())
                return applied;
            document.Undo();
            break;
        case JournalStep::Kind::Redo:
            if (!document.CanRedo())
                return applied;
            document.Redo();
            break;
        case JournalStep::Kind::EndTyping:
            document.EndTyping();
            break;
        }
        ++applied;
    }
    // Reached only when every step applied; an early return leaves the last report at the step
    // that stopped it.
    progress.Tell(steps.size(), steps.size());
    return applied;
}

}  // namespace wexlor
