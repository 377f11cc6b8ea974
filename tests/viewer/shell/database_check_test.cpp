// Tests of the start check's sentence for each kind of unusable traffic database.
#include "viewer/query/database_check.h"
#include "support/qt_application.h"
#include "support/raw_connection.h"
#include "support/viewer_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(DatabaseProblemTest, NamesTheFileAndTheCauseOfEachKind)
{
    TestApplication();
    TViewerFixture fixture;
    const TTempFolder& folder = fixture.Folder();
    std::ofstream(folder.File("empty.sqlite")).flush();
    std::ofstream(folder.File("text.sqlite")) << "this is not a database\n";
    // An SQLite file without the traffic tables.
    TRawConnection(folder.File("tables.sqlite")).Exec("create table other (a)");
    const struct {
        std::string Path;
        const char* Cause;
    } cases[] = {
        {folder.File("absent.sqlite"), "找不到資料庫檔案"},
        {folder.Path().string(), "無法讀取資料庫檔案"},   // a folder
        {folder.File("empty.sqlite"), "是空的"},
        {folder.File("text.sqlite"), "不是 SQLite 資料庫"},
        {folder.File("tables.sqlite"), "無法開啟資料庫"},
    };
    for (const auto& c : cases) {
        TTrafficStore database(c.Path, {TStoreMode::Viewer});
        const std::optional<QString> problem = DatabaseProblem(database);
        ASSERT_TRUE(problem.has_value()) << c.Path;
        EXPECT_TRUE(problem->contains(QString::fromStdString(c.Path))) << problem->toStdString();
        EXPECT_TRUE(problem->contains(QString::fromUtf8(c.Cause))) << problem->toStdString();
    }

    // The collector's new file, without rows yet, and one with traffic are fine.
    for (const bool traffic : {false, true}) {
        if (traffic) fixture.AddTraffic({"2026/03/01", "192.168.0.9", "00-00-00-00-00-09", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 3000, 3});
        TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
        EXPECT_EQ(DatabaseProblem(database), std::nullopt);
    }
}


// What another user is told about a file they may not read, run in a child that has given up
// root: the cause (no permission on the file, a folder they may not enter, a log beside the file
// they may not read), never a missing file or a missing table. Each case's file belongs to
// another user than the child.
TEST(DatabaseProblemTest, AFileAnotherUserMayNotReadSaysWhy)
{
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root to give it up";
    TestApplication();
    TViewerFixture fixture;
    namespace fs = std::filesystem;
    const fs::path root = fixture.Folder().Path();
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    constexpr uid_t kOwner = 4344, kReader = 4343;
    const auto copy = [&](const fs::path& to, mode_t mode) {
        fs::create_directories(to.parent_path());
        fs::copy_file(fixture.Path(), to);
        EXPECT_EQ(chown(to.c_str(), kOwner, kOwner), 0);
        EXPECT_EQ(chmod(to.c_str(), mode), 0);
    };
    copy(root / "private" / "t.sqlite", 0600);
    copy(root / "closed" / "t.sqlite", 0644);
    ASSERT_EQ(chown((root / "closed").c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(chmod((root / "closed").c_str(), 0700), 0);
    copy(root / "log" / "t.sqlite", 0644);
    {
        // A log of the collector's with a row in it, which only its owner may read.
        TRawConnection writer((root / "log" / "t.sqlite").string());
        ASSERT_EQ(writer.Exec("pragma journal_mode=wal; pragma wal_autocheckpoint=0; insert into ov_service values ('1', 'x')"), "");
        for (const char* companion : {"t.sqlite-wal", "t.sqlite-shm"}) {
            ASSERT_EQ(chown((root / "log" / companion).c_str(), kOwner, kOwner), 0);
            ASSERT_EQ(chmod((root / "log" / companion).c_str(), 0600), 0);
        }
        const struct {
            fs::path Path;
            const char* Dialog;   // in the start box
            std::string Line;     // in the status line and the export's message
        } cases[] = {
            {root / "private" / "t.sqlite", "無法讀取資料庫檔案", "Permission denied (reading needs read permission on it)"},
            {root / "closed" / "t.sqlite", "權限不足,無法進入資料夾", "(the folder " + (root / "closed").string() + " may not be entered)"},
            {root / "log" / "t.sqlite", "無法開啟資料庫", "t.sqlite-wal: Permission denied"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Path.string());
            int toParent[2];
            ASSERT_EQ(pipe(toParent), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (setgroups(0, nullptr) != 0 || setgid(kReader) != 0 || setuid(kReader) != 0) _exit(3);
                TTrafficStore database(c.Path.string(), {TStoreMode::Viewer});
                const std::string said = DatabaseProblem(database).value_or(QString()).toStdString() + "\n" +
                                         TTrafficStore(c.Path.string(), {TStoreMode::Viewer}).Open().Error;
                const bool sent = write(toParent[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
                _exit(sent ? 0 : 4);
            }
            close(toParent[1]);
            std::string said;
            char chunk[512];
            for (ssize_t got; (got = read(toParent[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(got));
            close(toParent[0]);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            const std::string dialog = said.substr(0, said.find('\n'));
            const std::string line = said.substr(said.find('\n') + 1);
            EXPECT_NE(dialog.find(c.Dialog), std::string::npos) << dialog;
            EXPECT_NE(dialog.find(c.Path.string()), std::string::npos) << dialog;
            EXPECT_EQ(dialog.find("找不到"), std::string::npos) << dialog;
            EXPECT_NE(line.find(c.Line), std::string::npos) << line;
            EXPECT_EQ(line.find("has no table"), std::string::npos) << line;
        }
    }
}

// A URI's password never reaches a box: the refused URI is named with it replaced.
TEST(DatabaseProblemTest, AUrisSecretsAreNeverShown)
{
    TestApplication();
    const struct {
        const char* Given;
        const char* Shown;
    } cases[] = {
        {"/var/lib/trafcap/ovethpacket.sqlite", "/var/lib/trafcap/ovethpacket.sqlite"},
        {"postgresql://db.example/traffic", "postgresql://db.example/traffic"},
        {"postgresql://alice:s3cret@db.example:5433/traffic", "postgresql://alice:***@db.example:5433/traffic"},
        {"postgres://alice@db.example/traffic", "postgres://alice@db.example/traffic"},
        {"postgresql://db.example/traffic?user=alice&password=s3cret&sslmode=require",
         "postgresql://db.example/traffic?user=alice&password=***&sslmode=require"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownDatabaseName(QString::fromUtf8(c.Given)).toStdString(), c.Shown) << c.Given;

    // The open refuses a password in the URI; the sentence names the URI without it.
    TTrafficStore database("postgresql://alice:s3cret@127.0.0.1:1/traffic", {TStoreMode::Viewer});
    const std::optional<QString> problem = DatabaseProblem(database);
    ASSERT_TRUE(problem.has_value());
    EXPECT_FALSE(problem->contains("s3cret")) << problem->toStdString();
    EXPECT_TRUE(problem->contains("postgresql://alice:***@127.0.0.1:1/traffic")) << problem->toStdString();
}

}
