/*
 * The POSIX side of the file-name functions, where a Linux name is only bytes. Each function tests
 * bytes for UTF-8 with IsUtf8 and treats a part that fails as GBK: QtFileName decodes a path for
 * display, ExistingNativeName maps a typed UTF-8 name back to GBK bytes that exist, and
 * FilesNamedOtherwise lists the files Qt's dialogs skip.
 */
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <string>

#include "editor/qt_text.h"
#include "wexlor/codepage936.h"
#include "window/native_names.h"

namespace wexlor {

namespace {

bool IsUtf8(const std::string& bytes)
{
    // Decoding replaces bytes that are not UTF-8, so re-encoding gives back different bytes and
    // the comparison fails for any such name.
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return text.toUtf8() == QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QString QtFileName(const std::filesystem::path& path)
{
    if (IsUtf8(path.native()))
        return QFileInfo(path).filePath();
    // A name of its own per part: a part that is not UTF-8 shows its
    // characters as GBK (each byte that is none as its box), the others
    // stay as they are (a GBK name in a UTF-8 folder).
    QString shown;
    std::size_t start = 0;
    const std::string& bytes = path.native();
    // The `<=` keeps the part after the last '/' too; "/tmp/x" yields "", "tmp" and "x", and the
    // empty first part restores the leading '/'.
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('/', start), bytes.size());
        const std::string part = bytes.substr(start, end - start);
        if (IsUtf8(part)) {
            shown += QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()));
        } else {
            shown += FromUnits(NarrowToEditor(part));
        }
        if (end < bytes.size())
            shown += u'/';
        start = end + 1;
    }
    return shown;
}

std::filesystem::path PathOfUrl(const QUrl& url)
{
    // FullyEncoded keeps the percent escapes, so decoding them here gives the raw bytes, e.g.
    // %C4%E3 becomes bytes C4 E3 rather than Qt's UTF-8 reading.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::filesystem::path(bytes.toStdString());
}

std::filesystem::path ExistingNativeName(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status also counts a dangling link as existing, and such a path is returned as it
    // is.
    if (fs::exists(fs::symlink_status(path, ec)))
        return path;
    fs::path resolved;
    for (const fs::path& part : path) {
        fs::path next = resolved / part;
        const std::string& bytes = part.native();
        // ASCII bytes are the same in GBK, so only non-ASCII UTF-8 parts that are missing are
        // tried as GBK.
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
        if (!ascii && IsUtf8(bytes) && !fs::exists(fs::symlink_status(next, ec))) {
            const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
            std::size_t lacking = 0;
            const NarrowText gbk = TypedToNarrow(Units(text), "\n", &lacking);
            fs::path other = resolved / gbk.bytes();
            // A nonzero `lacking` means some character has no GBK form, so no GBK name can match
            // and the UTF-8 part is kept.
            if (lacking == 0 && fs::exists(fs::symlink_status(other, ec)))
                next = std::move(other);
        }
        resolved = std::move(next);
    }
    return resolved;
}

std::vector<std::filesystem::path> FilesNamedOtherwise(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    std::error_code ec;
    // An error opening or advancing the folder ends the loop, and the names found so far are
    // returned.
    for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
        std::error_code not_a_file;
        if (!IsUtf8(entry->path().filename().native()) && entry->is_regular_file(not_a_file))
            found.push_back(entry->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::filesystem::path FileArgument(int argc, char** argv)
{
    return argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path();
}

}  // namespace wexlor
