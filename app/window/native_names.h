#pragma once
// File names between the system and the window, one file per system
// (native_names_posix.cpp, native_names_win32.cpp). On Linux a name is
// bytes, and a file unpacked from an archive made on Chinese Windows has a
// name in GBK bytes: it is opened by its bytes and shown decoded as GBK
// (你好.txt). Windows names are UTF-16 and pass as they are.

#include <QString>
#include <filesystem>

class QUrl;

namespace wexlor {

// A file name as the window shows it: UTF-8 names as they are; on Linux a
// name that is not UTF-8 decoded as GBK (a byte that is no character shows
// as its hex box).
QString QtFileName(const std::filesystem::path& path);

// The local file a dropped URL names, by its bytes (a file manager
// percent-encodes a name that is not UTF-8 byte by byte).
std::filesystem::path PathOfUrl(const QUrl& url);

// The file named on the command line (the first argument Qt left, as the
// system gave it), or an empty path. Called once the application object
// has taken its own options out of argv.
std::filesystem::path FileArgument(int argc, char** argv);

}  // namespace wexlor
