/*
 * Writes a recovery journal through a descriptor kept locked for as long as the writer lives. It
 * counts the bytes written and whether any are not yet synced. A writer either creates a new
 * journal headed by its start, or takes over one a program left, to read it and cut it back. Every
 * system error becomes a FileError naming the journal. Remove closes and unlinks the file, and
 * after it the writer holds no descriptor.
 */
#include <cerrno>
#include <system_error>

#include "journal_file.h"
#include "journal_seam.h"
#include "wexlor/journal.h"
#include "wexlor/textfile.h"
#include "wexlor/write_all.h"

namespace wexlor {

namespace journal_seam {
// Left empty, this makes Injected return 0 at every step.
std::function<int(Step)> fail;
}  // namespace journal_seam

namespace {

// kNotOwn has no system message of its own, so it gets a sentence of its own; any other value is
// described by the generic error category.
void FailIf(int error, const std::filesystem::path& path)
{
    if (error == 0)
        return;
    const std::u8string name = path.u8string();
    throw FileError("Cannot write the recovery journal \"" + std::string(name.begin(), name.end()) + "\". " +
                    (error == journal_file::kNotOwn
                         ? std::string("It or its folder is not the user's own (a symbolic link, or another user's)")
                         : std::generic_category().message(error)));
}

}  // namespace

JournalWriter::JournalWriter(const std::filesystem::path& path, const JournalBase& base) : path_(path)
{
    FailIf(journal_file::CreateLocked(path, &fd_), path);
    try {
        Write(EncodeJournalStart(base));  // durable with the first Sync, as the steps after it
    } catch (...) {
        Remove();  // a journal without its start holds nothing: none is left (a full disk)
        throw;
    }
}

std::unique_ptr<JournalWriter> JournalWriter::TakeOver(const std::filesystem::path& path)
{
    std::unique_ptr<JournalWriter> writer(new JournalWriter);
    writer->path_ = path;
    const int error = journal_file::OpenLocked(path, &writer->fd_);
    // A journal locked by a running program gives no writer rather than an error; any other
    // failure throws.
    if (error == EWOULDBLOCK || error == EACCES)
        return nullptr;
    FailIf(error, path);
    return writer;
}

std::string JournalWriter::ReadAll() const
{
    std::string bytes;
    FailIf(journal_file::ReadAll(fd_, &bytes), path_);
    return bytes;
}

void JournalWriter::CutTo(std::uint64_t size)
{
    FailIf(journal_file::CutTo(fd_, size), path_);
    // The truncation must itself be made durable, so the next Sync cannot be skipped.
    size_ = size;
    unsynced_ = true;
}

JournalWriter::~JournalWriter()
{
    if (fd_ >= 0)
        journal_file::Close(fd_);
}

void JournalWriter::Write(std::string_view bytes)
{
    FailIf(files::WriteAll(fd_, bytes), path_);
    size_ += bytes.size();
    unsynced_ = true;
}

void JournalWriter::Append(const JournalStep& step) { Write(EncodeJournalStep(step)); }

void JournalWriter::Sync()
{
    // Sync calls fdatasync only when something was written or cut since the last sync.
    if (!unsynced_)
        return;
    FailIf(journal_file::SyncData(fd_), path_);
    unsynced_ = false;
}

void JournalWriter::Remove()
{
    // A second call finds fd_ at -1 and does nothing, so the file is unlinked at most once.
    if (fd_ < 0)
        return;
    journal_file::Close(fd_);
    fd_ = -1;
    journal_file::Unlink(path_);
}

bool JournalInUse(const std::filesystem::path& path) { return journal_file::Locked(path); }

// The import's reading takes the bytes as they are: a journal starts with
// its mark, never with a text file's.
std::string ReadJournalBytes(const std::filesystem::path& path) { return ReadTextFile(path).content; }

}  // namespace wexlor
