#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <string>

#include "wexlor/codepage936.h"
#include "window/native_names.h"

namespace wexlor {

namespace {

bool IsUtf8(const std::string& bytes)
{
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
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('/', start), bytes.size());
        const std::string part = bytes.substr(start, end - start);
        if (IsUtf8(part)) {
            shown += QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()));
        } else {
            const std::u16string units = NarrowToEditor(part);
            shown += QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
        }
        if (end < bytes.size())
            shown += u'/';
        start = end + 1;
    }
    return shown;
}

std::filesystem::path PathOfUrl(const QUrl& url)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::filesystem::path(bytes.toStdString());
}

std::filesystem::path FileArgument(int argc, char** argv)
{
    return argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path();
}

}  // namespace wexlor
