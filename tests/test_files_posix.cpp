// Files on POSIX systems: FIFOs, devices, sysfs, modes and links for the
// import and the save, and the save tried as an attacker and as a careful
// administrator would: nodes that are no regular file, owners, modes and
// attributes, the new file's privacy, faults at every step, file size
// limits, long names, hard links, unwritable folders, symbolic links and
// read-only file systems. Real files in temporary folders; other users and
// device nodes where the tests run as root (skipped with a reason otherwise).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "save_seam.h"
#include "temp_folder.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textfile.h"

using namespace wexlor;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

class PosixFiles : public wexlor::testing::TempFolderTest {
protected:
    void TearDown() override
    {
        save_seam::fail = nullptr;
        save_seam::before_first_byte = nullptr;
        save_seam::reached = nullptr;
        TempFolderTest::TearDown();
    }
    static struct stat Stat(const fs::path& path)
    {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st;
    }
    // Runs `body` in a child process; its exit code (or 128 + the signal that ended it).
    static int InChild(const std::function<int()>& body)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(body());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

bool Root() { return ::geteuid() == 0; }

}  // namespace

TEST_F(PosixFiles, NodesThatAreNoRegularFilesAreRefusedUntouched)
{
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socket = dir_ / "socket";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<fs::path> nodes = {fifo, socket};
    const fs::path device = dir_ / "null";
    if (Root() && ::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        nodes.push_back(device);
    for (const fs::path& node : nodes) {
        const fs::path link = dir_ / (node.filename().string() + "-link");
        fs::create_symlink(node, link);
        const mode_t kind = Stat(node).st_mode & S_IFMT;
        for (const fs::path& name : {node, link}) {
            EXPECT_EQ(FailureOf([&] { WriteTextFile(name, "x"); }),
                      "Cannot create file " + Quoted(name) + "Not a regular file");
            EXPECT_EQ(Stat(node).st_mode & S_IFMT, kind) << node;
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
    ::close(s);
    if (nodes.size() < 3)
        GTEST_SKIP() << "the device node case needs root (mknod)";
}

TEST_F(PosixFiles, OwnerModeSpecialBitsAndAttributesComeThrough)
{
    if (!Root())
        GTEST_SKIP() << "needs root to save another user's file";
    struct Case {
        const char* name;
        mode_t mode;
    };
    for (const Case& c : {Case{"a 0640 file of another user", 0640}, Case{"a setuid file of another user", 04755}}) {
        const fs::path path = Write("owned.txt", "old");
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const bool attributes = ::setxattr(path.c_str(), "user.origin", "kept", 4, 0) == 0;
        WriteTextFile(path, "new");
        const struct stat st = Stat(path);
        EXPECT_EQ(Read(path), "new") << c.name;
        EXPECT_EQ(st.st_uid, kNobody) << c.name;
        EXPECT_EQ(st.st_gid, kNobody) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        if (attributes) {
            char value[8] = {};
            EXPECT_EQ(::getxattr(path.c_str(), "user.origin", value, sizeof value), 4) << c.name;
            EXPECT_STREQ(value, "kept") << c.name;
        }
        fs::remove(path);
    }
}

TEST_F(PosixFiles, TheNewFileIsPrivateBeforeItsFirstByte)
{
    const fs::path secret = Write("secret.txt", "old secret");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const ino_t old_inode = Stat(secret).st_ino;
    struct stat seen {};
    bool looked = false;
    save_seam::before_first_byte = [&](int fd) { looked = ::fstat(fd, &seen) == 0; };
    WriteTextFile(secret, "new secret");
    ASSERT_TRUE(looked);
    EXPECT_EQ(seen.st_mode & 07777, 0600u);
    EXPECT_EQ(seen.st_size, 0);
    EXPECT_NE(seen.st_ino, old_inode);  // a new file, not the old one emptied
    EXPECT_EQ(Read(secret), "new secret");
    EXPECT_EQ(Stat(secret).st_mode & 07777, 0600u);
    // A new file gets the usual mode for new files (0666 less the umask).
    const mode_t mask = ::umask(022);
    WriteTextFile(dir_ / "fresh.txt", "x");
    ::umask(mask);
    EXPECT_EQ(Stat(dir_ / "fresh.txt").st_mode & 07777, 0644u);
}

TEST_F(PosixFiles, AFaultAtAnyStepKeepsTheOldFileAndLeavesNothing)
{
    using save_seam::Step;
    struct Case {
        const char* name;
        Step step;
        int error;
        bool hard_link;  // written in place
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"mode cannot be set",   Step::kMode,     EPERM,  false, "Cannot create file"},
        {"disk full",            Step::kWrite,    ENOSPC, false, "Cannot write file"},
        {"sync fails",           Step::kSyncFile, EIO,    false, "Cannot write file"},
        {"rename fails",         Step::kReplace,  EXDEV,  false, "Cannot write file"},
        {"no room in place",     Step::kReserve,  ENOSPC, true,  "Cannot write file"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const fs::path path = Write("doc.txt", "old content");
        if (c.hard_link)
            fs::create_hard_link(path, dir_ / "other-link.txt");
        const std::size_t entries = Entries();
        save_seam::fail = [&](Step step) { return step == c.step ? c.error : 0; };
        const std::string message = FailureOf([&] { WriteTextFile(path, "the much longer new content"); });
        save_seam::fail = nullptr;
        EXPECT_EQ(message, std::string(c.message) + " " + Quoted(path) + std::strerror(c.error)) << c.name;
        EXPECT_EQ(Read(path), "old content") << c.name;
        EXPECT_EQ(Entries(), entries) << c.name << ": a temporary file was left";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // The folder's sync fails after the rename: reported, the new content stays.
    const fs::path path = Write("doc.txt", "old");
    save_seam::fail = [](Step step) { return step == Step::kSyncFolder ? EIO : 0; };
    EXPECT_EQ(FailureOf([&] { WriteTextFile(path, "new"); }),
              "Cannot write file " + Quoted(path) + "Input/output error");
    EXPECT_EQ(Read(path), "new");
}

TEST_F(PosixFiles, AFileSizeLimitFailsTheSaveWithoutEndingTheProgram)
{
    for (const bool in_place : {false, true}) {
        const fs::path path = Write("limited.txt", "old content");
        if (in_place)
            fs::create_hard_link(path, dir_ / "second-name.txt");
        const std::size_t entries = Entries();
        const int code = InChild([&] {
            std::signal(SIGXFSZ, SIG_DFL);  // as the program starts: the signal would end it
            rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const std::string message = FailureOf([&] { WriteTextFile(path, std::string(100000, 'n')); });
            return message == "Cannot write file " + Quoted(path) + "File too large" ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << (in_place ? "in place" : "by rename");
        EXPECT_EQ(Read(path), "old content");
        EXPECT_EQ(Entries(), entries);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
}

// A state folder that takes no more bytes (here a file size limit) stops
// the journal with a failure told once, and leaves no journal without a
// step of the work: neither one whose start could not be written nor one
// whose first step could not.
TEST_F(PosixFiles, AFullStateFolderLeavesNoEmptyJournal)
{
    for (const rlim_t room : {rlim_t{16}, rlim_t{40}}) {
        const fs::path state = dir_ / ("state" + std::to_string(room));
        const int code = InChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);  // the write fails (EFBIG), as on a full disk (ENOSPC)
            Document document;
            RecoveryJournal journal(document, state);
            rlimit limit{room, room};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            document.Replace(0, 0, "typed work", true);
            if (journal.TakeFailure().empty() || journal.Writing())
                return 1;
            document.Replace(0, 0, "more", true);  // told once: nothing more is tried
            return journal.TakeFailure().empty() ? 0 : 2;
        });
        EXPECT_EQ(code, 0) << room;
        std::vector<fs::path> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(state))
            left.push_back(entry.path());
        EXPECT_EQ(left, std::vector<fs::path>{}) << room;
    }
}

TEST_F(PosixFiles, LongNamesAndPathsNearTheLimit)
{
    std::string name;
    for (int i = 0; i < 85; ++i)
        name += "\xE4\xB8\xAD";  // 中: 255 bytes, the longest name a folder entry may have
    const fs::path path = dir_ / name;
    WriteTextFile(path, "first");
    WriteTextFile(path, "second");  // an existing 255-byte name again
    EXPECT_EQ(Read(path), "second");

    fs::path deep = dir_;
    while (deep.string().size() < PATH_MAX - 2 - 255)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    const fs::path far = deep / std::string(PATH_MAX - 2 - deep.string().size(), 'f');  // a name of at most 255 bytes
    ASSERT_EQ(far.string().size(), static_cast<std::size_t>(PATH_MAX - 1));  // the longest path the system takes
    WriteTextFile(far, "far");
    WriteTextFile(far, "farther");
    EXPECT_EQ(Read(far), "farther");

    // A name of 255 bytes with a second name is written in place: the copy
    // of its old text gets a name a folder takes (cut, with a hash).
    fs::create_hard_link(path, dir_ / "second-name.txt");
    WriteTextFile(path, "third");
    EXPECT_EQ(Read(dir_ / "second-name.txt"), "third");
    EXPECT_TRUE(LeftoverCopyOf(path).empty());
}

// A link whose size lstat understates (links in /proc say 64 bytes) is read
// whole: the save goes to the file it names, not to a cut-off path.
TEST_F(PosixFiles, ALinkLongerThanItsStatedSizeIsFollowedWhole)
{
    const fs::path path = Write(std::string(120, 'l') + ".txt", "old");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const fs::path link = "/proc/self/fd/" + std::to_string(fd);
    ASSERT_LT(static_cast<std::size_t>(Stat(link).st_size), path.string().size());
    const std::string failure = FailureOf([&] { WriteTextFile(link, "new"); });
    ::close(fd);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Read(path), "new");
}

// The save holds SIGXFSZ back in its own thread only: the process's handling
// of it is the same during the save as before.
TEST_F(PosixFiles, TheSaveLeavesTheProcesssSignalHandlingAlone)
{
    const fs::path path = Write("old.txt", "old content");
    const int code = InChild([&] {
        static volatile sig_atomic_t raised = 0;
        struct sigaction own {};
        own.sa_handler = [](int) { raised = 1; };
        sigemptyset(&own.sa_mask);
        ::sigaction(SIGXFSZ, &own, nullptr);
        bool same = false;
        save_seam::before_first_byte = [&](int) {
            struct sigaction now {};
            ::sigaction(SIGXFSZ, nullptr, &now);
            same = now.sa_handler == own.sa_handler;
        };
        WriteTextFile(path, "new content");
        return same && raised == 0 ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read(path), "new content");
}

TEST_F(PosixFiles, HardLinksAndUnwritableFoldersAreWrittenInPlace)
{
    const fs::path path = Write("linked.txt", "old");
    const fs::path other = dir_ / "other-name.txt";
    fs::create_hard_link(path, other);
    const ino_t inode = Stat(path).st_ino;
    WriteTextFile(path, "new for both names");
    EXPECT_EQ(Read(other), "new for both names");
    EXPECT_EQ(Stat(path).st_ino, inode);
    EXPECT_EQ(Stat(path).st_nlink, 2u);

    if (!Root())
        GTEST_SKIP() << "the unwritable folder case needs root to act as another user";
    // A user who may write the file but not its folder.
    const fs::path folder = dir_ / "root-only";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    const fs::path theirs = folder / "theirs.txt";
    std::ofstream(theirs) << "old, and longer than the new";
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    const ino_t their_inode = Stat(theirs).st_ino;
    // The copy of the old text goes to the user's state folder, since the
    // file's folder cannot be written; it is gone once the save is whole.
    const fs::path state = dir_ / "their-state";
    fs::create_directories(state);
    ASSERT_EQ(::chown(state.c_str(), kNobody, kNobody), 0);
    const int code = InChild([&] {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            return 2;
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        return FailureOf([&] { WriteTextFile(theirs, "saved"); }).empty() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read(theirs), "saved");
    EXPECT_EQ(Stat(theirs).st_ino, their_inode);
    EXPECT_EQ(Stat(theirs).st_uid, kNobody);
    EXPECT_TRUE(fs::is_directory(state / "wexlor"));
    EXPECT_TRUE(fs::is_empty(state / "wexlor"));
    EXPECT_EQ(Stat(state / "wexlor").st_mode & 0777, 0700u);
}

TEST_F(PosixFiles, SymbolicLinkLoopsAndLongChainsAreRefused)
{
    fs::create_symlink("b", dir_ / "a");
    fs::create_symlink("a", dir_ / "b");
    EXPECT_EQ(FailureOf([&] { WriteTextFile(dir_ / "a", "x"); }),
              "Cannot create file " + Quoted(dir_ / "a") + "Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(dir_ / "a"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "b"));
    for (int i = 0; i < 41; ++i)
        fs::create_symlink("chain" + std::to_string(i + 1), dir_ / ("chain" + std::to_string(i)));
    Write("chain41", "end");
    EXPECT_EQ(FailureOf([&] { WriteTextFile(dir_ / "chain0", "x"); }),
              "Cannot create file " + Quoted(dir_ / "chain0") + "Too many levels of symbolic links");
    EXPECT_EQ(Read(dir_ / "chain41"), "end");
    // A chain the system allows is written through, and stays links.
    EXPECT_EQ(FailureOf([&] { WriteTextFile(dir_ / "chain5", "through"); }), "");
    EXPECT_EQ(Read(dir_ / "chain41"), "through");
    EXPECT_TRUE(fs::is_symlink(dir_ / "chain5"));
}

TEST_F(PosixFiles, LinksPlantedInStickyFoldersAreNotFollowed)
{
    if (!Root())
        GTEST_SKIP() << "needs root to plant a link as another user";
    const fs::path shared = dir_ / "shared";  // like /tmp: sticky and writable by all
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    const fs::path private_folder = dir_ / "private";
    fs::create_directories(private_folder);
    ::chmod(private_folder.c_str(), 0700);
    const fs::path planted = shared / "report.txt";
    fs::create_symlink(private_folder / "created-by-root.txt", planted);
    ASSERT_EQ(::lchown(planted.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(FailureOf([&] { WriteTextFile(planted, "x"); }),
              "Cannot create file " + Quoted(planted) + "Permission denied");
    EXPECT_FALSE(fs::exists(private_folder / "created-by-root.txt"));
    // The saver's own link there is followed.
    const fs::path own = shared / "mine.txt";
    fs::create_symlink(private_folder / "mine.txt", own);
    WriteTextFile(own, "mine");
    EXPECT_EQ(Read(private_folder / "mine.txt"), "mine");
}

TEST_F(PosixFiles, AReadOnlyFileSystemIsNamed)
{
    const fs::path mount_point = dir_ / "mounted";
    fs::create_directories(mount_point);
    const int code = InChild([&] {
        // A file system of our own, made read-only, in a mount namespace of this child only.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
            return 77;
        std::ofstream(mount_point / "file.txt") << "old";
        if (::mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return 77;
        const fs::path file = mount_point / "file.txt";
        const std::string message = FailureOf([&] { WriteTextFile(file, "new"); });
        return message == "Cannot create file " + Quoted(file) + "Read-only file system" && Read(file) == "old" ? 0 : 1;
    });
    if (code == 77)
        GTEST_SKIP() << "cannot mount a file system here (needs root and mount namespaces)";
    EXPECT_EQ(code, 0);
}

TEST_F(PosixFiles, FifosDevicesAndReadOnlyFilesFailWithTheirReason)
{
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(FailureOf([&] { LoadTextFile(fifo); }), "Cannot open file " + Quoted(fifo) + "Not a regular file");
    EXPECT_EQ(FailureOf([&] { LoadTextFile("/dev/zero"); }), "Cannot open file \"/dev/zero\". Not a regular file");

    // No write bit: read-only, for root as well.
    const fs::path read_only = Write("read-only.txt", "keep me");
    ::chmod(read_only.c_str(), 0444);
    EXPECT_EQ(FailureOf([&] { WriteTextFile(read_only, "x"); }),
              "Cannot create file " + Quoted(read_only) + "Permission denied");
    EXPECT_EQ(Read(read_only), "keep me");
}

TEST_F(PosixFiles, SaveKeepsPermissionsAndLinks)
{
    const fs::path target = Write("target.txt", "old");
    ::chmod(target.c_str(), 0640);
    const fs::path link = dir_ / "link.txt";
    fs::create_symlink("target.txt", link);
    WriteTextFile(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(target), "new");
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(PosixFiles, ShortWriteKeepsTheOldFile)
{
    const fs::path path = Write("old.txt", "old content");
    // Under a file size limit the write stops short and then fails (EFBIG).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string message = FailureOf([&] { WriteTextFile(path, std::string(100000, 'n')); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(message, "Cannot write file " + Quoted(path) + "File too large");
    EXPECT_EQ(Read(path), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1) << "temporary file removed";
}

TEST_F(PosixFiles, FewerBytesThanTheSizeSaidIsAReadError)
{
    // sysfs reports 4096 bytes for its attribute files and delivers fewer.
    const fs::path attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (!fs::exists(attribute) || fs::file_size(attribute) <= 64)
        GTEST_SKIP() << "no sysfs attribute file whose size overstates its content here";
    EXPECT_EQ(FailureOf([&] { LoadTextFile(attribute); }), "Stream read error");
}

TEST_F(PosixFiles, FilesThatSayTheyAreEmptyAreReadToTheEnd)
{
    // /proc files report size 0 and have content (so do some FUSE files).
    for (const char* name : {"/proc/self/status", "/proc/version"}) {
        ASSERT_EQ(fs::file_size(name), 0u) << name;
        std::ifstream in(name, std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string imported = LoadTextFile(name).bytes();
        ASSERT_FALSE(imported.empty()) << name;
        if (std::string_view(name) == "/proc/version")
            EXPECT_EQ(imported, expected);
        else  // the status of this process changes between two reads; its first line does not
            EXPECT_EQ(imported.substr(0, imported.find('\n')), expected.substr(0, expected.find('\n')));
    }
    // A file that really is empty stays empty.
    EXPECT_EQ(LoadTextFile(Write("empty.txt", "")).bytes(), "");
}

TEST_F(PosixFiles, SavesLeaveTheUmaskAloneForOtherThreads)
{
    // Files that another thread creates while saves run get the umask's mode
    // (the save never sets the umask, not even for a moment).
    const mode_t previous = ::umask(022);
    std::atomic<bool> saving{true};
    std::vector<mode_t> modes;
    std::thread other([&] {
        for (int k = 0; saving || k < 100; ++k) {
            const fs::path path = dir_ / ("other-" + std::to_string(k));
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                struct stat st {};
                ::fstat(fd, &st);
                modes.push_back(st.st_mode & 0777);
                ::close(fd);
            }
        }
    });
    for (int k = 0; k < 300; ++k)
        WriteTextFile(dir_ / ("saved-" + std::to_string(k) + ".txt"), "new");
    saving = false;
    other.join();
    ::umask(previous);
    EXPECT_EQ(std::count(modes.begin(), modes.end(), 0644), static_cast<std::ptrdiff_t>(modes.size()));
    EXPECT_EQ(Stat(dir_ / "saved-0.txt").st_mode & 0777, 0644u);
}

TEST_F(PosixFiles, ANewFileGetsTheFoldersDefaultAclAsTouchGivesIt)
{
    const fs::path folder = dir_ / "shared";
    fs::create_directories(folder);
    if (std::system(("setfacl -d -m u:4343:rw " + folder.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
    const fs::path touched = folder / "touched.txt";
    ::close(::open(touched.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
    const fs::path saved = folder / "saved.txt";
    WriteTextFile(saved, "new");
    auto acl = [](const fs::path& path) {
        std::string value(256, '\0');
        const ssize_t length = ::getxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size());
        value.resize(static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        return value;
    };
    EXPECT_FALSE(acl(touched).empty());
    EXPECT_EQ(acl(saved), acl(touched));  // the user 4343 may write both (mask rw-)
    EXPECT_EQ(Stat(saved).st_mode & 0777, Stat(touched).st_mode & 0777);
}

TEST_F(PosixFiles, FailuresNameAGbkPathInValidUtf8)
{
    // A folder whose name is GBK bytes (中): the message shows 中, in UTF-8.
    const fs::path folder = dir_ / std::string("D\xD6\xD0");
    fs::create_directories(folder);
    const std::string open = FailureOf([&] { LoadTextFile(folder / "x.txt"); });
    EXPECT_NE(open.find("D\xE4\xB8\xAD/x.txt"), std::string::npos) << open;
    const std::string create = FailureOf([&] { WriteTextFile(folder / "no" / "x.txt", "new"); });
    EXPECT_NE(create.find("D\xE4\xB8\xAD/no/x.txt"), std::string::npos) << create;
    // A byte that is no character shows as U+FFFD.
    const std::string odd = FailureOf([&] { LoadTextFile(dir_ / std::string("a\xFF.txt")); });
    EXPECT_NE(odd.find("a\xEF\xBF\xBD.txt"), std::string::npos) << odd;
}

namespace {

// A text of `megabytes` MB in lines of 30 bytes, all of one letter.
std::string LinesOf(char letter, int megabytes)
{
    std::string line(28, letter);
    line += "\r\n";
    std::string text;
    text.reserve(static_cast<std::size_t>(megabytes) << 20);
    while (text.size() < (static_cast<std::size_t>(megabytes) << 20))
        text += line;
    return text;
}

}  // namespace

TEST_F(PosixFiles, AnInPlaceSaveKilledInEachPhaseLosesNothing)
{
    // A file with a second name is written in place. The save is stopped in
    // each of its phases and killed there: the file holds the old text, or
    // else (torn) a complete copy of the old text is beside it.
    using save_seam::Step;
    const std::string old_text = LinesOf('o', 8);
    const std::string new_text = LinesOf('n', 6);  // shorter: the file is cut at the end
    const fs::path path = Write("linked.txt", old_text);
    fs::create_hard_link(path, dir_ / "second-name.txt");
    const fs::path copy = dir_ / ".linked.txt.wexlor-copy";
    struct Phase {
        const char* name;
        Step step;
        std::size_t written;  // bytes of the new text in before the stop
        bool torn;
    };
    const Phase phases[] = {
        {"the copy of the old text made", Step::kCopy, 0, false},
        {"no byte of the new text written yet", Step::kWrite, 0, false},
        {"one byte written", Step::kWrite, 1, true},
        {"half the new text written", Step::kWrite, new_text.size() / 2, true},
        {"all written, not yet cut to length", Step::kTruncate, 0, true},
    };
    for (const Phase& phase : phases) {
        int stopped[2];
        ASSERT_EQ(::pipe(stopped), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(stopped[0]);
            save_seam::write_pause_after = phase.written;
            save_seam::reached = [&](Step step) {
                if (step != phase.step)
                    return;
                (void)::write(stopped[1], "s", 1);
                for (;;)
                    ::pause();  // until killed
            };
            WriteTextFile(path, new_text);
            ::_exit(0);
        }
        ::close(stopped[1]);
        char s = 0;
        const ssize_t got = ::read(stopped[0], &s, 1);
        ::close(stopped[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_EQ(got, 1) << phase.name << ": the save never got there";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << phase.name;
        const std::string now = Read(path);
        if (phase.torn) {
            ASSERT_NE(now, old_text) << phase.name;
            ASSERT_NE(now, new_text) << phase.name;
            ASSERT_TRUE(fs::exists(copy)) << phase.name << ": torn, and no copy of the old text";
            ASSERT_EQ(Read(copy), old_text) << phase.name;
        } else {
            ASSERT_EQ(now, old_text) << phase.name;
        }
        // As the user would: the old text put back, the copy moved away.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << old_text;
        fs::remove(copy);
    }
}

TEST_F(PosixFiles, TwoInPlaceSavesAtOnceDoNotMix)
{
    const fs::path path = Write("linked.txt", "old");
    fs::create_hard_link(path, dir_ / "second-name.txt");
    const std::string a = LinesOf('a', 4);
    const std::string b = LinesOf('b', 6);
    for (int run = 0; run < 8; ++run) {
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t savers[2];
        for (int k = 0; k < 2; ++k) {
            savers[k] = ::fork();
            if (savers[k] == 0) {
                char start;
                ::close(go[1]);
                (void)::read(go[0], &start, 1);
                const std::string failure = FailureOf([&] { WriteTextFile(path, k == 0 ? a : b); });
                ::_exit(failure.empty()                                                     ? 0
                        : failure.find("Another program is saving it") != std::string::npos ? 3
                                                                                            : 1);
            }
        }
        ::close(go[0]);
        ::close(go[1]);  // both start at once
        for (const pid_t saver : savers) {
            int status = 0;
            ::waitpid(saver, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3));
        }
        const std::string now = Read(path);
        ASSERT_TRUE(now == a || now == b) << "run " << run << ": the two texts mixed";
        ASSERT_FALSE(fs::exists(dir_ / ".linked.txt.wexlor-copy"));
    }
}

TEST_F(PosixFiles, InPlaceFaultsPutTheOldTextBack)
{
    using save_seam::Step;
    const fs::path path = Write("linked.txt", "the old text, longer than the new");
    fs::create_hard_link(path, dir_ / "second-name.txt");
    const std::size_t entries = Entries();
    for (const Step step : {Step::kWrite, Step::kTruncate, Step::kSyncFile}) {
        save_seam::fail = [step](Step at) { return at == step ? EIO : 0; };
        EXPECT_EQ(FailureOf([&] { WriteTextFile(path, "new"); }),
                  "Cannot write file " + Quoted(path) + "Input/output error");
        EXPECT_EQ(Read(path), "the old text, longer than the new");
        EXPECT_EQ(Entries(), entries) << "the copy was left";
    }
    // No copy can be made anywhere: the file is not touched at all.
    save_seam::fail = [](Step at) { return at == Step::kCopy ? ENOSPC : 0; };
    EXPECT_EQ(FailureOf([&] { WriteTextFile(path, "new"); }),
              "Cannot write file " + Quoted(path) + "Cannot make a copy of its old text: No space left on device");
    EXPECT_EQ(Read(path), "the old text, longer than the new");
    EXPECT_EQ(Entries(), entries);
}

TEST_F(PosixFiles, ACopyLeftByAnInterruptedSaveIsShownNotDeleted)
{
    const fs::path path = Write("linked.txt", "torn");
    fs::create_hard_link(path, dir_ / "second-name.txt");
    const fs::path copy = Write(".linked.txt.wexlor-copy", "the whole old text");
    EXPECT_EQ(ImportTextFile(path).leftover_copy, copy);
    const std::string failure = FailureOf([&] { WriteTextFile(path, "new"); });
    EXPECT_NE(failure.find(Quoted(copy).substr(0, Quoted(copy).size() - 2)), std::string::npos) << failure;
    EXPECT_EQ(Read(path), "torn");
    EXPECT_EQ(Read(copy), "the whole old text");
    fs::remove(copy);
    WriteTextFile(path, "new");
    EXPECT_EQ(Read(path), "new");
    EXPECT_TRUE(ImportTextFile(path).leftover_copy.empty());
}
