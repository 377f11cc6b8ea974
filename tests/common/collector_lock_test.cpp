// The one-collector-per-file lock: refused while held (naming the holder), free once its holder is gone, even killed.
// SQLite files only: on PostgreSQL several collectors share a database and take turns only at the
// purge (see the maintenance tests).
#include "common/collector_lock.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(CollectorLock, ASecondHolderIsRefusedUntilTheFirstIsGone)
{
    const struct {
        const char* name;
        bool killed;   // the holder is another process that dies by SIGKILL; else an object of this one that goes
    } cases[] = {{"released", false}, {"killed", true}};
    for (const auto& c : cases) {
        TTempFolder folder;
        const std::string database = folder.File("traffic.sqlite");
        std::ofstream(database) << "";
        // Another name of the same file: the lock follows the file, not the spelling.
        std::filesystem::create_symlink(database, folder.File("link.sqlite"));
        std::optional<TCollectorLock> first;
        pid_t holder = getpid();
        if (c.killed) {
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            holder = fork();
            ASSERT_GE(holder, 0);
            if (holder == 0) {
                TCollectorLock lock;
                const char answer = lock.Acquire(database).Ok ? 'y' : 'n';
                if (write(ready[1], &answer, 1) != 1) _exit(1);
                pause();
                _exit(0);
            }
            char answer = 0;
            ASSERT_EQ(read(ready[0], &answer, 1), 1);
            ASSERT_EQ(answer, 'y');
            close(ready[0]);
            close(ready[1]);
        } else {
            first.emplace();
            ASSERT_TRUE(first->Acquire(database).Ok);
            EXPECT_TRUE(first->Acquire(folder.File("link.sqlite")).Ok) << "the holder itself may ask again";
        }

        TCollectorLock second;
        const TCollectorLock::TResult refused = second.Acquire(folder.File("link.sqlite"));
        EXPECT_FALSE(refused.Ok) << c.name;
        EXPECT_NE(refused.Error.find("is in use by another collector (process " + std::to_string(holder) + ")"),
                  std::string::npos)
            << c.name << ": " << refused.Error;

        if (c.killed) {
            kill(holder, SIGKILL);
            ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
        } else {
            first.reset();
        }
        EXPECT_TRUE(second.Acquire(database).Ok) << c.name << ": the lock outlived its holder";
        EXPECT_TRUE(std::filesystem::exists(database + ".lock"));
    }
}

TEST(CollectorLock, ALockFileThatCannotBeMadeIsExplained)
{
    TTempFolder folder;
    const std::string database = folder.File("traffic.sqlite");
    std::ofstream(database) << "";
    // A link in the lock file's place is not followed.
    std::filesystem::create_symlink(folder.File("elsewhere"), database + ".lock");
    TCollectorLock lock;
    const TCollectorLock::TResult result = lock.Acquire(database);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("its lock file " + database + ".lock cannot be opened"), std::string::npos) << result.Error;
    EXPECT_FALSE(std::filesystem::exists(folder.File("elsewhere")));
}

} // namespace
