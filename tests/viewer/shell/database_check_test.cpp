// Tests of the start check's sentence for each kind of unusable traffic database.
#include "viewer/query/database_check.h"
#include "support/qt_application.h"
#include "support/raw_connection.h"
#include "support/viewer_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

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
        TTrafficDatabase database(c.Path, {TDatabaseMode::Viewer});
        const std::optional<QString> problem = DatabaseProblem(database);
        ASSERT_TRUE(problem.has_value()) << c.Path;
        EXPECT_TRUE(problem->contains(QString::fromStdString(c.Path))) << problem->toStdString();
        EXPECT_TRUE(problem->contains(QString::fromUtf8(c.Cause))) << problem->toStdString();
    }

    // The collector's new file, without rows yet, and one with traffic are fine.
    for (const bool traffic : {false, true}) {
        if (traffic) fixture.AddTraffic({"2026/03/01", "192.168.0.9", "00-00-00-00-00-09", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 3000, 3});
        TTrafficDatabase database(fixture.Path(), {TDatabaseMode::Viewer});
        EXPECT_EQ(DatabaseProblem(database), std::nullopt);
    }
}

// A URI's user and password never reach a box: the refused URI is named with them replaced.
TEST(DatabaseProblemTest, AUrisSecretsAreNeverShown)
{
    TestApplication();
    const struct {
        const char* Given;
        const char* Shown;
    } cases[] = {
        {"/var/lib/trafcap/ovethpacket.sqlite", "/var/lib/trafcap/ovethpacket.sqlite"},
        {"postgresql://db.example/traffic", "postgresql://db.example/traffic"},
        {"postgresql://alice:s3cret@db.example:5433/traffic", "postgresql://***@db.example:5433/traffic"},
        {"postgres://alice@db.example/traffic", "postgres://***@db.example/traffic"},
        {"postgresql://db.example/traffic?user=alice&password=s3cret&sslmode=require",
         "postgresql://db.example/traffic?user=***&password=***&sslmode=require"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownDatabaseName(QString::fromUtf8(c.Given)).toStdString(), c.Shown) << c.Given;

    // The open refuses a password in the URI; the sentence names the URI without it.
    TTrafficDatabase database("postgresql://alice:s3cret@127.0.0.1:1/traffic", {TDatabaseMode::Viewer});
    const std::optional<QString> problem = DatabaseProblem(database);
    ASSERT_TRUE(problem.has_value());
    EXPECT_FALSE(problem->contains("s3cret")) << problem->toStdString();
    EXPECT_FALSE(problem->contains("alice")) << problem->toStdString();
    EXPECT_TRUE(problem->contains("postgresql://***@127.0.0.1:1/traffic")) << problem->toStdString();
}

}
