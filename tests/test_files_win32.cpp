// Files on Windows (run under Wine in CI): paths longer than MAX_PATH, the
// read-only attribute, a file open in another program, Unicode names.
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "temp_folder.h"
#include "wexlor/textfile.h"

using namespace wexlor;
using WindowsFiles = wexlor::testing::TempFolderTest;
namespace fs = std::filesystem;

namespace {

std::wstring Long(const fs::path& path) { return L"\\\\?\\" + fs::path(path).make_preferred().wstring(); }

}  // namespace

TEST_F(WindowsFiles, PathsLongerThanMaxPath)
{
    fs::path deep = dir_;
    // Adds 60-character folders until the path is at least 40 past MAX_PATH; with MAX_PATH at 260,
    // that means 300 or more characters. A folder that already exists from an earlier run is
    // accepted.
    while (deep.wstring().size() < MAX_PATH + 40) {
        deep /= std::wstring(60, L'd');
        ASSERT_TRUE(CreateDirectoryW(Long(deep).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    const fs::path file = deep / L"\u4E2D\u6587.txt";  // 中文.txt
    WriteTextFile(file, "\xD6\xD0\xCE\xC4");
    // Writing again over the existing file checks replacing as well as creating at this depth.
    WriteTextFile(file, "\xD6\xD0\xCE\xC4 again");
    EXPECT_EQ(LoadTextFile(file).bytes(), "\xD6\xD0\xCE\xC4 again");
    // Cleaned up by the long form too.
    DeleteFileW(Long(file).c_str());
    // Deepest first, since RemoveDirectoryW removes only empty folders.
    for (fs::path folder = deep; folder != dir_; folder = folder.parent_path())
        RemoveDirectoryW(Long(folder).c_str());
}

TEST_F(WindowsFiles, TheReadOnlyAttributeIsAMissingWriteBit)
{
    const fs::path path = Write("read-only.txt", "keep me");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FailureOf([&] { WriteTextFile(path, "x"); }), "Cannot create file " + Quoted(path) + "Permission denied");
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Read(path), "keep me");
}

TEST_F(WindowsFiles, AFileOpenInAnotherProgramStaysWhole)
{
    const fs::path path = Write("busy.txt", "old content");
    const HANDLE other =
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const std::string message = FailureOf([&] { WriteTextFile(path, "new"); });
    // Closed before the checks, so Read can open the file again.
    CloseHandle(other);
    EXPECT_EQ(message, "Cannot create file " + Quoted(path) + "The file is open in another program");
    EXPECT_EQ(Read(path), "old content");
    EXPECT_EQ(Entries(), 1u) << "no temporary file left";
}

TEST_F(WindowsFiles, UnicodeNamesAndFolders)
{
    struct Case {
        const wchar_t* name;
    };
    // A Hangul name, one outside the Basic Multilingual Plane (a UTF-16 surrogate pair) and one
    // with a space.
    for (const Case& c : {Case{L"\uD55C\uAD6D\uC5B4.txt"}, Case{L"\U0001F600.txt"}, Case{L"\u4E2D \u6587.txt"}}) {
        const fs::path path = dir_ / c.name;
        WriteTextFile(path, "\xD6\xD0");
        EXPECT_EQ(LoadTextFile(path).bytes(), "\xD6\xD0");
    }
    // A folder given as the file to write fails with its own message.
    EXPECT_EQ(FailureOf([&] { WriteTextFile(dir_, "x"); }), "Cannot create file " + Quoted(dir_) + "Is a directory");
}
