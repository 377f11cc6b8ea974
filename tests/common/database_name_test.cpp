// The name of a traffic database as messages print it: secrets of URIs and connection strings
// replaced, file names as they are, and the refusals that never repeat a secret.
#include "storage/database_name.h"
#include "storage/postgres/postgres_connect.h"
#include "storage/traffic_store.h"
#include "support/store_views.h"
#include "support/secret_uris.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(DatabaseNameTest, SecretsAreReplacedAndEverythingElseIsKept)
{
    for (const TSecretUri& secret : SecretUris())
        EXPECT_EQ(PrintableDatabaseName(secret.Uri), secret.Printable) << secret.Uri;
    // Nothing secret in them: printed as given.
    for (const char* plain : {
             "/var/lib/trafcap/ovethpacket.sqlite",
             "/tmp/a=b password.sqlite",
             "traffic.sqlite",
             "postgresql://collector@db.lan/traffic?sslmode=require",
             "postgresql://collector@[2001:db8::5]:5432/traffic",
             "postgresql://db.lan:5432/traffic?application_name=trafcap@gw",
             "postgresql:///traffic?host=/var/run/postgresql&passfile=/etc/trafcap/pgpass",
             "host=db.lan dbname=traffic user=collector",
         })
        EXPECT_EQ(PrintableDatabaseName(plain), plain);
}

TEST(DatabaseNameTest, UrisAndConnectionStringsNameAServerAndEverythingElseAFile)
{
    const struct {
        const char* Path;
        bool Postgres;
    } cases[] = {
        {"postgresql://traf@db.lan/traffic", true},
        {"postgres://traf@db.lan/traffic", true},
        {"host=db.lan dbname=traffic", true},
        {"dbname=traffic", true},
        {"/var/lib/traf/ovethpacket.sqlite", false},
        {"/var/lib/traf/a=b.sqlite", false},   // libpq knows no keyword "/var/lib/traf/a"
        {"traffic.sqlite", false},
        {"file:postgresql://x", false},
        {"", false},
    };
    for (const auto& test : cases) EXPECT_EQ(IsPostgresDatabase(test.Path), test.Postgres) << test.Path;
}

// Every name with a secret is refused before libpq reads it (whose complaint about a malformed
// URI would quote it whole), and the refusal, the connection's problem line and the name it
// gives name the database with its secret replaced, in either mode.
TEST(DatabaseNameTest, ANameWithASecretIsRefusedWithoutRepeatingIt)
{
    TTempFolder folder;
    for (const TSecretUri& secret : SecretUris()) {
        SCOPED_TRACE(secret.Uri);
        const TPostgresConnectOptions options = PostgresConnectOptions(secret.Uri);
        EXPECT_FALSE(options.Ok);
        EXPECT_EQ(SecretIn(options.Error), "") << options.Error;
        EXPECT_NE(options.Error.find(" is refused"), std::string::npos) << options.Error;
        for (const TStoreMode mode : {TStoreMode::Collector, TStoreMode::Viewer}) {
            TTrafficStore database(secret.Uri, TStoreOptions{mode});
            EXPECT_EQ(database.Name(), secret.Printable);
            const TStoreResult opened = database.Open();
            EXPECT_FALSE(opened.Ok);
            EXPECT_EQ(SecretIn(opened.Error), "") << opened.Error;
            EXPECT_NE(opened.Error.find(secret.Printable), std::string::npos) << opened.Error;
            const std::optional<std::string> problem = database.TakeProblemToReport();
            ASSERT_TRUE(problem.has_value());
            EXPECT_EQ(SecretIn(*problem), "") << *problem;
            const TQueryResult read = database.ReadView(EverySender());
            EXPECT_EQ(SecretIn(read.Error), "") << read.Error;
        }
    }
    // A connection string libpq cannot read is taken as a file name: refused too, and no file
    // named after its password is made.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    TTrafficStore broken("host=db.invalid password='S3cret", TStoreOptions{TStoreMode::Collector});
    const TStoreResult opened = broken.Open();
    std::filesystem::current_path(before);
    EXPECT_FALSE(IsPostgresDatabase("host=db.invalid password='S3cret"));
    EXPECT_FALSE(opened.Ok);
    EXPECT_EQ(SecretIn(opened.Error), "") << opened.Error;
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

} // namespace
