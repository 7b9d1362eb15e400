#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include "window/native_names.h"

namespace wexlor {

QString QtFileName(const std::filesystem::path& path) { return QFileInfo(path).filePath(); }

std::filesystem::path PathOfUrl(const QUrl& url) { return QFileInfo(url.toLocalFile()).filesystemFilePath(); }

// Windows names are UTF-16: Qt lists and takes every one.
std::filesystem::path ExistingNativeName(const std::filesystem::path& path) { return path; }
std::vector<std::filesystem::path> FilesNamedOtherwise(const std::filesystem::path&) { return {}; }

// Qt reads the command line as UTF-16 (argv has it in the ANSI code page).
std::filesystem::path FileArgument(int, char**)
{
    const QStringList arguments = QApplication::arguments();
    return arguments.size() > 1 ? QFileInfo(arguments.at(1)).filesystemFilePath() : std::filesystem::path();
}

}  // namespace wexlor
