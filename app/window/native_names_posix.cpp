#include <QFileInfo>
#include <QUrl>
#include <string>

#include "wexlor/codepage936.h"
#include "window/native_names.h"

namespace wexlor {

QString QtFileName(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    const QString utf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (utf8.toUtf8() == QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))
        return QFileInfo(path).filePath();
    // Not UTF-8: its characters as GBK, each byte that is none as its box.
    const std::u16string units = NarrowToEditor(bytes);
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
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
