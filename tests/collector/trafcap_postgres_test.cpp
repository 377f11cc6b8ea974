// The trafcap program on a PostgreSQL database: several collectors replaying at once account for
// every packet, and a database it cannot use (or write) ends the run at once with one line.
#include "support/child_process.h"
#include "support/postgres_server.h"
#include "support/summary_check.h"
#include "support/raw_connection.h"
#include "support/stream_capture.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

using namespace std::chrono_literals;

const std::string kProgram = TRAFCAP_PROGRAM;

// Totals that account for every packet: rows, packets and bytes both ways.
const char* const kTotals =
    "select count(*), sum(u_sendpacket) + sum(u_recpacket), sum(u_sendlen) + sum(u_reclen) from ov_traffic";

TEST(TrafcapPostgres, CollectorsReplayingAtOnceAccountForEveryPacket)
{
    TTempFolder folder;
    // Both arguments are passed through unchanged. The same capture file feeds the SQLite
    // reference and every PostgreSQL collector, so their totals can be compared column by column.
    const std::string capture = WriteCapture(folder, 3, 3000);
    std::ofstream(folder.File("p.txt")) << "10.1.0.0\n";
    // Every replay passes --append because several collectors write the same dates into one
    // database. Without it, a replay into a database that already holds those dates is refused at
    // start.
    const auto replay = [&](const std::string& database) {
        return std::vector<std::string>{"--read", capture, "--append", "--db", database, "--prefixes", folder.File("p.txt"),
                                        "--settings", folder.File("s")};
    };
    // The reference: the same capture into an SQLite file.
    TChildProcess reference(kProgram, replay(folder.File("reference.sqlite")));
    ASSERT_EQ(reference.Wait(120s), 0) << reference.Errors();
    TRawConnection sqlite(folder.File("reference.sqlite"));
    // The three text columns are the row count, the packet total and the byte total. `.at(0)`
    // throws if the query returned no row.
    const std::vector<std::string> once = sqlite.Rows(kTotals).at(0);
    const std::string hosts = sqlite.Scalar("select count(*) from ov_localip");
    // A zero reference would let the multiplied comparison below pass vacuously, since collectors
    // times zero is still zero.
    ASSERT_NE(once.at(0), "0");

    postgres_test::TDatabase summarized;
    TChildProcess build(kProgram, {"--build-summaries", "--db", summarized.Uri()});
    EXPECT_EQ(build.Wait(60s), 0) << build.Errors();
    EXPECT_NE(build.Output().find("Summarized 0 rows"), std::string::npos) << build.Output();
    // The doubled backslash reaches PostgreSQL as `\_`, so LIKE matches a literal underscore
    // rather than any single character.
    EXPECT_EQ(summarized.Connect().Scalar("select count(*) from pg_trigger where tgname like 'ov\\_sum\\_%'"), "4");

    for (const int collectors : {2, 4}) {
        SCOPED_TRACE(std::to_string(collectors) + " collectors");
        // Each collector count gets a fresh database, so the rows from the two-collector pass do
        // not inflate the four-collector totals.
        postgres_test::TDatabase database;
        std::vector<std::unique_ptr<TChildProcess>> runs;
        // Every child is started before any is waited on, so the collectors really write at the
        // same time.
        for (int i = 0; i < collectors; ++i) runs.push_back(std::make_unique<TChildProcess>(kProgram, replay(database.Uri())));
        for (const auto& run : runs) EXPECT_EQ(run->Wait(180s), 0) << run->Errors();
        const std::vector<std::string> all = database.Connect().Rows(kTotals).at(0);
        // The size is checked before indexing; the message prints the first value so an odd result
        // can be seen.
        ASSERT_EQ(all.size(), 3u) << all.at(0);
        for (std::size_t column = 0; column < 3; ++column)
            EXPECT_EQ(std::stoll(all[column]), collectors * std::stoll(once[column])) << kTotals << " column " << column;
        // The local host table is compared without multiplying: however many collectors ran, it
        // must end with the reference's count.
        EXPECT_EQ(database.Connect().Scalar("select count(*) from ov_localip"), hosts);
        // The summaries, once caught up, hold every row too.
        TChildProcess caughtUp(kProgram, {"--build-summaries", "--db", database.Uri()});
        EXPECT_EQ(caughtUp.Wait(60s), 0) << caughtUp.Errors();
        postgres_test::TConnection raw = database.Connect();
        // An empty string means the summaries and ov_traffic agree after the catch-up build.
        EXPECT_EQ(CompleteSummaryDifferences(raw, SummaryCheckSql(true)), "");
    }
}

TEST(TrafcapPostgres, UnusableDatabasesEndTheRunAtOnceWithOneLine)
{
    TTempFolder folder;
    const std::string capture = WriteCapture(folder, 1, 60);
    std::ofstream(folder.File("p.txt")) << "10.1.0.0\n";
    // Locals are destroyed in reverse order of declaration, which is why the role is declared
    // before the databases.
    postgres_test::TRole reader;   // dropped after the databases that grant it rights
    postgres_test::TDatabase wrongLayout;
    ASSERT_EQ(wrongLayout.Connect().Exec("create table ov_traffic (a integer, b integer)"), "");
    postgres_test::TDatabase empty;
    // Made by a collector, then changed by hand or given to others.
    postgres_test::TDatabase narrow, shared, readOnly;
    // These databases get the collector's own layout first, so each later statement changes just
    // one thing about them.
    for (const postgres_test::TDatabase* made : {&narrow, &shared, &readOnly}) {
        TChildProcess build(kProgram, {"--build-summaries", "--db", made->Uri()});
        ASSERT_EQ(build.Wait(60s), 0) << build.Errors();
    }
    ASSERT_EQ(narrow.Connect().Exec("alter table ov_traffic alter column u_localip type varchar(15)"), "");
    ASSERT_EQ(shared.Connect().Exec("grant select on all tables in schema public to " + reader.Name()), "");
    ASSERT_EQ(readOnly.Connect().Exec("alter database " + readOnly.Name() + " set default_transaction_read_only = on"), "");
    const struct {
        std::string Uri;
        std::string Reason;
    } cases[] = {
        {wrongLayout.Uri(), "ov_traffic has the columns (a, b) instead of"},
        {narrow.Uri(), "ov_traffic.u_localip is character varying(15) (needs varchar(45) or wider, or text)"},
        {shared.Uri(reader.Name()), "role " + reader.Name() + " may not insert into ov_traffic, delete from ov_traffic, insert into ov_localip"},
        {readOnly.Uri(), "is read-only (default_transaction_read_only is on)"},
        {empty.Uri("intruder"), "no password supplied"},
        {"postgresql://traf@/" + empty.Name() + "?host=" + folder.File("no-server"), "Cannot connect to the traffic database"},
        {"postgresql://traf:secret@/" + empty.Name() + "?host=" + empty.Folder(), "a password in the URI is refused"},
    };
    for (const auto& c : cases) {
        // The loop variable is a copy, so appending the shared options does not touch the list it
        // came from; each case runs once as a replay and once headless.
        for (std::vector<std::string> arguments :
             {std::vector<std::string>{"--read", capture}, std::vector<std::string>{"--headless", "--interface", "lo", "--no-lookups"}}) {
            const std::string mode = c.Uri + " " + arguments.front();
            arguments.insert(arguments.end(), {"--db", c.Uri, "--prefixes", folder.File("p.txt"), "--settings", folder.File("s")});
            TChildProcess program(kProgram, arguments);
            EXPECT_EQ(program.Wait(30s), 1) << mode << "\n" << program.Errors();
            const std::string& errors = program.Errors();
            // Exactly one newline means the program wrote one line of errors.
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << mode << ": " << errors;
            EXPECT_NE(errors.find(c.Reason), std::string::npos) << mode << ": " << errors;
        }
    }
    // Nothing was written: the wrong table is as it was, and the empty database has no table.
    EXPECT_EQ(wrongLayout.Connect().Scalar("select count(*) from information_schema.tables where table_schema = 'public'"), "1");
    // Zero public tables shows that no refused run created a table before failing.
    EXPECT_EQ(empty.Connect().Scalar("select count(*) from information_schema.tables where table_schema = 'public'"), "0");
    // These three databases already had their tables, so a row count of zero shows that nothing
    // was inserted.
    for (const postgres_test::TDatabase* refused : {&narrow, &shared, &readOnly})
        EXPECT_EQ(refused->Connect().Scalar("select count(*) from ov_traffic"), "0");
}

} // namespace
