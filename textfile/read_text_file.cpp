// The import's reading (ReadTextFile): the file's mark, then its content,
// on top of the system's file access (files_platform.h).

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "files_platform.h"
#include "wexlor/large_memory.h"
#include "wexlor/support/overwrite.h"
#include "wexlor/textfile.h"

namespace wexlor {

namespace {

using namespace files;

// Reads up to n bytes, looping until they have all arrived or the file ends.
// Returns the number read, or -1 on an error.
long long ReadFully(int fd, char* buffer, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const long long r = ReadSome(fd, buffer + got, n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}

}  // namespace

TextFileContent ReadTextFile(const fs::path& name, const Progress& progress)
{
    UniqueFd file(OpenForReading(name));
    if (file.get() < 0)
        FailOpen(name, Description(errno));
    FileKind kind = FileKind::Other;
    FileIdentity identity;
    if (!Inspect(file.get(), &kind, &identity))
        FailOpen(name, Description(errno));
    if (kind == FileKind::Folder)
        FailOpen(name, Description(EISDIR));
    if (kind != FileKind::Regular)  // a FIFO, device or socket could block or never end
        FailOpen(name, kNotRegular);

    const std::uint64_t size = identity.size;
    TextFileContent result;
    result.identity = identity;
    unsigned char mark[3] = {};
    const long long got = ReadFully(file.get(), reinterpret_cast<char*>(mark), 2);
    if (got < 0)
        throw FileError("Stream read error");
    long long position = got;
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        result.mark = mkUtf16;
    } else if (got == 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
        result.mark = mkUtf16Be;  // no GBK text begins so: 0xFF is no trail byte
    } else if (got == 2 && mark[0] == 0xEF && mark[1] == 0xBB) {
        result.mark = mkUtf8;
        const long long third = ReadFully(file.get(), reinterpret_cast<char*>(mark + 2), 1);  // dropped unseen
        if (third < 0)
            throw FileError("Stream read error");
        position += third;
    } else {
        result.mark = mkNone;
        if (!SeekToStart(file.get()))
            throw FileError("Stream read error");
        position = 0;
    }

    if (size == 0) {
        // /proc and some FUSE files say they are empty but have content:
        // read to the end, within the same limit.
        char buffer[1 << 16];
        for (;;) {
            const long long r = ReadSome(file.get(), buffer, sizeof buffer);
            if (r < 0)
                throw FileError("Stream read error");
            if (r == 0) {
                progress.Tell(result.content.size(), result.content.size());
                return result;
            }
            if (result.content.size() + static_cast<std::size_t>(r) > INT32_MAX)
                FailOpen(name, Description(EFBIG) + " (2 GiB or more)");
            result.content.append(buffer, static_cast<std::size_t>(r));
        }
    }

    // The content's length, taken once; bytes appended later are not read.
    const long long length = static_cast<long long>(size) - position;
    if (length > INT32_MAX)
        FailOpen(name, Description(EFBIG) + " (2 GiB or more)");
    if (length > 0) {
        long long got_content = 0;
        result.content.reserve(static_cast<std::size_t>(length) + RoomToGrow(static_cast<std::size_t>(length)));
        AdviseLargePages(result.content);
        // A step at a time with a progress, told after each.
        const std::size_t step = progress ? Progress::kStep : static_cast<std::size_t>(length);
        ResizeAndOverwriteOrThrow(result.content, static_cast<std::size_t>(length), [&](char* data, std::size_t n) {
            std::size_t done = 0;
            while (done < n) {
                const long long read = ReadFully(file.get(), data + done, std::min(step, n - done));
                if (read <= 0)
                    break;
                done += static_cast<std::size_t>(read);
                if (done < n)
                    progress.Tell(done, n);
            }
            got_content = static_cast<long long>(done);
            return done;
        });
        if (got_content != length)
            throw FileError("Stream read error");
    }
    progress.Tell(result.content.size(), result.content.size());
    return result;
}

}  // namespace wexlor
