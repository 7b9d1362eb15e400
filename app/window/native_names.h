#pragma once
// File names between the system and the window, one file per system
// (native_names_posix.cpp, native_names_win32.cpp). On Linux a name is
// bytes, and a file unpacked from an archive made on Chinese Windows has a
// name in GBK bytes: it is opened by its bytes and shown decoded as GBK
// (你好.txt). Windows names are UTF-16 and pass as they are.

#include <QString>
#include <filesystem>
#include <vector>

class QUrl;

namespace wexlor {

// A file name as the window shows it: UTF-8 names as they are; on Linux a
// name that is not UTF-8 decoded as GBK (a byte that is no character shows
// as its hex box).
QString QtFileName(const std::filesystem::path& path);

// The local file a dropped URL names, by its bytes (a file manager
// percent-encodes a name that is not UTF-8 byte by byte).
std::filesystem::path PathOfUrl(const QUrl& url);

// The file a name from a file dialog stands for. Qt's dialogs neither list
// nor take a name that is not UTF-8 (they would write the name typed, 你好.txt,
// as UTF-8): on Linux each part of the path that does not exist as it is
// but does as GBK bytes is taken as those bytes. Any other path is kept.
std::filesystem::path ExistingNativeName(const std::filesystem::path& path);

// The files of `folder` whose names are not UTF-8, which Qt's dialogs leave
// out of their lists (on Linux; none on Windows), in the order of their
// bytes.
std::vector<std::filesystem::path> FilesNamedOtherwise(const std::filesystem::path& folder);

// The file named on the command line (the first argument Qt left, as the
// system gave it), or an empty path. Called once the application object
// has taken its own options out of argv.
std::filesystem::path FileArgument(int argc, char** argv);

}  // namespace wexlor
