#pragma once
// A fresh folder for each test of real files, with the few helpers they share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "wexlor/textfile.h"

namespace wexlor::testing {

namespace fs = std::filesystem;

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("wexlor-test-" + std::to_string(std::random_device{}()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }

    fs::path Write(const fs::path& name, const std::string& bytes)
    {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The message of the FileError that `action` throws, or "" when none.
    static std::string FailureOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const FileError& e) {
            return e.what();
        }
        return "";
    }

    // A path as failure messages quote it (UTF-8), with the ". " after it.
    static std::string Quoted(const fs::path& path)
    {
        const std::u8string utf8 = path.u8string();
        return "\"" + std::string(utf8.begin(), utf8.end()) + "\". ";
    }

    // Entries of the folder: no temporary file may be left.
    std::size_t Entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}));
    }

    fs::path dir_;
};

}  // namespace wexlor::testing
