// The one-collector-per-file lock: refused while held under any name of the file (naming the holder), free once its holder is gone, even killed.
// SQLite files only: on PostgreSQL several collectors share a database and take turns only at the
// purge (see the maintenance tests).
#include "storage/collector_lock.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A child process that takes the lock on a path and holds it until it is killed.
class THolder {
public:
    explicit THolder(const std::string& database)
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            TCollectorLock lock;
            const char answer = lock.Acquire(database).Ok ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        char answer = 0;
        locked_ = pid_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
        close(ready[1]);
    }
    ~THolder() { Kill(); }
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;

    bool Locked() const { return locked_; }
    pid_t Pid() const { return pid_; }
    void Kill()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

// What Acquire says for a path seen through a bind mount of its folder, asked in a child of a
// mount namespace of its own (so the mount is gone with it). Nothing when this process may not
// mount (not root).
std::optional<TCollectorLock::TResult> AcquireThroughBindMount(const fs::path& folder, const std::string& name, const fs::path& mountPoint)
{
    int answer[2];
    if (pipe(answer) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        std::string reply = "-";   // cannot mount here
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount(folder.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            TCollectorLock lock;
            const TCollectorLock::TResult result = lock.Acquire((mountPoint / name).string());
            reply = (result.Ok ? "y" : "n") + result.Error;
        }
        if (write(answer[1], reply.data(), reply.size()) < 0) _exit(1);
        _exit(0);
    }
    close(answer[1]);
    std::string reply;
    char buffer[512];
    for (ssize_t count; (count = read(answer[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<std::size_t>(count));
    close(answer[0]);
    waitpid(child, nullptr, 0);
    if (reply.empty() || reply == "-") return std::nullopt;
    return TCollectorLock::TResult{reply[0] == 'y', reply.substr(1)};
}

TEST(CollectorLock, EveryNameOfTheFileIsRefusedWhileAnotherCollectorHoldsIt)
{
    // Each way of naming one file twice: the second name is made beside the first.
    const struct {
        const char* name;
        std::function<std::string(const TTempFolder&, const std::string&)> secondName;
    } cases[] = {
        {"the same name", [](const TTempFolder&, const std::string& database) { return database; }},
        {"a symbolic link to the file",
         [](const TTempFolder& folder, const std::string& database) {
             fs::create_symlink(database, folder.File("link.sqlite"));
             return folder.File("link.sqlite");
         }},
        {"a hard link",
         [](const TTempFolder& folder, const std::string& database) {
             fs::create_directory(folder.File("other"));
             fs::create_hard_link(database, folder.File("other/hard.sqlite"));
             return folder.File("other/hard.sqlite");
         }},
        {"a symbolic link to its folder",
         [](const TTempFolder& folder, const std::string&) {
             fs::create_directory_symlink(folder.File("data"), folder.File("alias"));
             return folder.File("alias/traffic.sqlite");
         }},
    };
    for (const auto& c : cases) {
        TTempFolder folder;
        fs::create_directory(folder.File("data"));
        const std::string database = folder.File("data/traffic.sqlite");
        std::ofstream(database) << "";
        const std::string second = c.secondName(folder, database);

        THolder holder(database);
        ASSERT_TRUE(holder.Locked()) << c.name;
        TCollectorLock refused;
        const TCollectorLock::TResult result = refused.Acquire(second);
        EXPECT_FALSE(result.Ok) << c.name;
        EXPECT_NE(result.Error.find("is in use by another collector (process " + std::to_string(holder.Pid()) + ")"), std::string::npos)
            << c.name << ": " << result.Error;

        holder.Kill();
        TCollectorLock after;
        EXPECT_TRUE(after.Acquire(second).Ok) << c.name << ": the lock outlived its killed holder";
        EXPECT_TRUE(fs::exists(second + ".lock") || fs::exists(database + ".lock")) << c.name;
    }
}

TEST(CollectorLock, AFolderMountedTwiceIsOneFile)
{
    TTempFolder folder;
    fs::create_directory(folder.File("data"));
    fs::create_directory(folder.File("mounted"));
    const std::string database = folder.File("data/traffic.sqlite");
    std::ofstream(database) << "";
    THolder holder(database);
    ASSERT_TRUE(holder.Locked());
    const std::optional<TCollectorLock::TResult> result =
        AcquireThroughBindMount(folder.File("data"), "traffic.sqlite", folder.File("mounted"));
    if (!result) GTEST_SKIP() << "this process may not make a mount namespace (not root)";
    EXPECT_FALSE(result->Ok);
    EXPECT_NE(result->Error.find("is in use by another collector (process " + std::to_string(holder.Pid()) + ")"), std::string::npos)
        << result->Error;
}

TEST(CollectorLock, TheHolderMayAskAgainUnderAnyNameButNotForAnotherFile)
{
    TTempFolder folder;
    const std::string database = folder.File("traffic.sqlite");
    std::ofstream(database) << "";
    std::ofstream(folder.File("other.sqlite")) << "";
    fs::create_hard_link(database, folder.File("hard.sqlite"));
    TCollectorLock lock;
    ASSERT_TRUE(lock.Acquire(database).Ok);
    EXPECT_TRUE(lock.Acquire(folder.File("hard.sqlite")).Ok);
    const TCollectorLock::TResult other = lock.Acquire(folder.File("other.sqlite"));
    EXPECT_FALSE(other.Ok);
    EXPECT_NE(other.Error.find("already writes " + database + " and cannot write"), std::string::npos) << other.Error;
    // Within one process a second object is a second collector too.
    TCollectorLock second;
    EXPECT_FALSE(second.Acquire(folder.File("hard.sqlite")).Ok);
}

TEST(CollectorLock, ALockFileThatCannotBeMadeIsExplained)
{
    TTempFolder folder;
    const std::string database = folder.File("traffic.sqlite");
    std::ofstream(database) << "";
    // A link in the lock file's place is not followed.
    fs::create_symlink(folder.File("elsewhere"), database + ".lock");
    TCollectorLock lock;
    const TCollectorLock::TResult result = lock.Acquire(database);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("its lock file " + database + ".lock cannot be opened"), std::string::npos) << result.Error;
    EXPECT_FALSE(fs::exists(folder.File("elsewhere")));
}

} // namespace
