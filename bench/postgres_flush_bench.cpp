// The flush writer on PostgreSQL on the stress load (100,000 distinct keys a minute) against a
// bare COPY of the same rows into the same table on the same server, with SQLite's writer beside;
// then the summaries' catch-up over the rows the writer stored, which must keep up with them.
#include "bare_sqlite_insert.h"
#include "cpu_time.h"
#include "postgres_server_cpu.h"
#include "stress_batch.h"

#include "storage/traffic_store.h"
#include "support/postgres_server.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

// Minutes of stress load generated, one batch each. The writer's MaxBacklog is set to one more
// than this.
constexpr int kBatches = 5;
// Rounds of the whole comparison. Each round starts from emptied databases and adds one value to
// every median.
constexpr int kRounds = 5;
// The collector's step (its maintenance default).
constexpr int64_t kCatchUpStepRows = 20'000;

// One measured span: wall seconds plus the CPU seconds spent during it. The CPU figures are
// differences between readings taken before and after.
struct TTimes {
    double Wall = 0;
    double Cpu = 0;      // this process's, all threads
    double Server = 0;   // the PostgreSQL server's, every process of it
};

// Reads both CPU counters before starting the steady clock. After the body it waits 200 ms before
// reading them again, so the wall figure excludes the wait but the CPU figures include server time
// charged during it.
template <typename TBody>
TTimes Timed(const std::string& serverFolder, TBody&& body)
{
    const double cpu = bench::ProcessCpuSeconds();
    const double server = bench::ServerCpuSeconds(serverFolder);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A backend that has just ended is counted once the postmaster has reaped it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The braces fill Wall, Cpu and Server in that order.
    return {wall, bench::ProcessCpuSeconds() - cpu, bench::ServerCpuSeconds(serverFolder) - server};
}

// A database with the collector's tables and summaries (the PostgreSQL one emptied by the
// superuser's connection beside it).
void Fresh(const std::string& path, const postgres_test::TDatabase* postgres = nullptr)
{
    // Opening the store gives the database the collector's tables and summaries. For PostgreSQL,
    // an earlier round's rows are then removed by a truncate over the superuser's connection.
    TTrafficStore database(path);
    const TStoreResult opened = database.Open();
    std::string error = opened.Ok ? std::string() : opened.Error;
    // Exec's result is treated as an error text, where empty means success, as the check below
    // relies on.
    if (error.empty() && postgres != nullptr) error = postgres->Connect().Exec("truncate ov_traffic, ov_localip");
    // Any failure to prepare a database ends the program with 1 before any round is timed.
    if (!error.empty()) {
        std::fprintf(stderr, "cannot prepare %s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
}

// The rows in COPY's text format, one text per batch, made before the clock starts.
std::vector<std::string> CopyTexts(const std::vector<std::vector<bench::TStoredRow>>& stored)
{
    // Makes one text per batch, with columns joined by tabs and each row ended by a newline, the
    // COPY text layout. Values are appended as they are, with no escaping here.
    std::vector<std::string> texts;
    for (const auto& batch : stored) {
        std::string& text = texts.emplace_back();
        for (const bench::TStoredRow& row : batch) {
            for (std::size_t column = 0; column < row.Values.size(); ++column) {
                if (column > 0) text += '\t';
                text += row.Values[column];
            }
            text += '\n';
        }
    }
    return texts;
}

// Takes the result and always clears it. Only PGRES_COMMAND_OK counts as success; otherwise the
// server's message goes to stderr.
bool Ok(PGresult* result)
{
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) std::fprintf(stderr, "%s", PQresultErrorMessage(result));
    PQclear(result);
    return ok;
}

// The yardstick: each batch's rows as one COPY in one transaction, nothing else.
void BareCopy(const std::string& uri, const std::vector<std::string>& texts)
{
    // Uses one connection for all batches. Once ok turns false the loop stops, and the program
    // exits with 1 after printing the connection's last error.
    PGconn* connection = PQconnectdb(uri.c_str());
    bool ok = PQstatus(connection) == CONNECTION_OK;
    for (const std::string& text : texts) {
        if (!ok) break;
        // Each batch is its own transaction: begin, COPY from stdin, the whole text in one
        // PQputCopyData, end of data, then commit.
        ok = Ok(PQexec(connection, "begin"));
        PGresult* copy = PQexec(connection,
                                "copy ov_traffic (u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, "
                                "u_reclen, u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir) from stdin");
        // The COPY must answer PGRES_COPY_IN before data is sent. The && chain skips the later
        // steps once ok is false.
        ok = ok && PQresultStatus(copy) == PGRES_COPY_IN;
        PQclear(copy);
        ok = ok && PQputCopyData(connection, text.data(), static_cast<int>(text.size())) == 1 &&
             PQputCopyEnd(connection, nullptr) == 1;
        while (PGresult* result = PQgetResult(connection)) ok = Ok(result) && ok;
        ok = ok && Ok(PQexec(connection, "commit"));
    }
    if (!ok) {
        std::fprintf(stderr, "the bare COPY failed: %s\n", PQerrorMessage(connection));
        std::exit(1);
    }
    PQfinish(connection);
}

// Runs the collector's flush writer on path, submits every batch and waits up to 120 s for it to
// drain. A nonzero Drain result ends the program with 1.
void Writer(const std::string& path, const std::vector<TFlushBatch>& batches, const TLocalPrefixList& prefixes)
{
    TFlushWriterOptions options;
    options.DatabasePath = path;
    options.MaxBacklog = kBatches + 1;
    TFlushWriter writer(prefixes, options);
    for (const TFlushBatch& batch : batches) writer.Submit(batch);
    if (writer.Drain(std::chrono::seconds(120)) != 0) {
        std::fprintf(stderr, "the writer failed: %s\n", writer.LastError().c_str());
        std::exit(1);
    }
}

// The catch-up in the collector's steps until every row is summed; the rows it summed.
int64_t CatchUp(const std::string& path)
{
    TTrafficStore database(path);
    int64_t rows = 0;
    // Repeats steps of kCatchUpStepRows until progress reports complete, summing RowsAdded. main
    // checks that sum against the rows written.
    for (TSummaryProgress progress; !progress.Complete();) {
        progress = database.AddToSummaries(kCatchUpStepRows);
        if (!progress.Ok) {
            std::fprintf(stderr, "the catch-up failed: %s\n", progress.Error.c_str());
            std::exit(1);
        }
        rows += progress.RowsAdded;
    }
    return rows;
}

// Sorts a copy and takes the element at size/2, so five rounds give the third smallest. An even
// count would give the higher of the two middle values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The SQLite file lives in a temporary folder named after the process id. The folder is
    // removed only when main returns normally.
    const std::filesystem::path work = std::filesystem::temp_directory_path() / ("postgres-flush-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    postgres_test::TServer server;
    // Two databases on one server, so the bare COPY and the writer each fill their own ov_traffic
    // with identical rows.
    postgres_test::TDatabase bareDatabase(server.Folder()), writerDatabase(server.Folder());

    TLocalPrefixList prefixes;
    prefixes.LoadFromText(bench::kStressPrefixes);
    std::vector<TFlushBatch> batches;
    std::vector<std::vector<bench::TStoredRow>> stored;
    // Batches and their stored-row forms are made before any timing, so generating them stays
    // outside every measurement.
    for (int minute = 0; minute < kBatches; ++minute) {
        batches.push_back(bench::StressBatch(minute));
        stored.push_back(bench::StoredRows(batches.back(), prefixes));
    }
    const std::vector<std::string> texts = CopyTexts(stored);
    // Rows per run, kBatches times kStressRowsPerBatch; this is the numerator of every rate.
    const double rows = static_cast<double>(kBatches) * bench::kStressRowsPerBatch;
    const std::string sqlite = (work / "writer.sqlite").string();

    std::vector<double> ratios, copyRates, writerRates, sqliteRates, catchUpRates;
    for (int round = 1; round <= kRounds; ++round) {
        Fresh(bareDatabase.Uri(), &bareDatabase);
        Fresh(writerDatabase.Uri(), &writerDatabase);
        // Deletes the SQLite file and its -wal and -shm companions, so each round's SQLite writer
        // starts from nothing.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(sqlite + suffix);
        Fresh(sqlite);
        // Runs the bare COPY, then the writer on PostgreSQL, then the writer on SQLite. The
        // catch-up then works over the rows the PostgreSQL writer stored.
        const TTimes bare = Timed(server.Folder(), [&] { BareCopy(bareDatabase.Uri(), texts); });
        const TTimes writer = Timed(server.Folder(), [&] { Writer(writerDatabase.Uri(), batches, prefixes); });
        const TTimes onSqlite = Timed(server.Folder(), [&] { Writer(sqlite, batches, prefixes); });
        int64_t summed = 0;
        const TTimes catchUp = Timed(server.Folder(), [&] { summed = CatchUp(writerDatabase.Uri()); });
        // The catch-up must sum exactly the rows written; any other count stops the run with 1.
        if (summed != static_cast<int64_t>(rows)) {
            std::fprintf(stderr, "the catch-up summed %lld rows of %.0f\n", static_cast<long long>(summed), rows);
            std::exit(1);
        }
        catchUpRates.push_back(rows / catchUp.Wall);
        // The ratio is bare wall time over writer wall time, so 0.8 means the writer took 1.25
        // times as long as the COPY. The printed target is at least 80%.
        ratios.push_back(bare.Wall / writer.Wall);
        copyRates.push_back(rows / bare.Wall);
        writerRates.push_back(rows / writer.Wall);
        sqliteRates.push_back(rows / onSqlite.Wall);
        std::printf("round %d: bare COPY %.0f rows/s (%.2f s wall, CPU %.2f s here + %.2f s server), flush writer on "
                    "PostgreSQL %.0f rows/s (%.2f s wall, CPU %.2f s here + %.2f s server), at %.0f%% of the bare COPY; flush "
                    "writer on SQLite %.0f rows/s (%.2f s wall, %.2f s CPU); summaries' catch-up %.0f rows/s (%.2f s wall, "
                    "CPU %.2f s here + %.2f s server)\n",
                    round, rows / bare.Wall, bare.Wall, bare.Cpu, bare.Server, rows / writer.Wall, writer.Wall, writer.Cpu,
                    writer.Server, 100.0 * bare.Wall / writer.Wall, rows / onSqlite.Wall, onSqlite.Wall, onSqlite.Cpu,
                    rows / catchUp.Wall, catchUp.Wall, catchUp.Cpu, catchUp.Server);
        // Flushing after each round makes the round lines appear as they finish, even when output
        // is piped.
        std::fflush(stdout);
    }
    // The catch-up median is also given as multiples of the stress load: rows per second times 60,
    // divided by the rows in one batch, which is one minute's load.
    std::printf("median: bare COPY %.0f rows/s, flush writer on PostgreSQL %.0f rows/s (%.0f%% of the bare COPY, target "
                "at least 80%%), flush writer on SQLite %.0f rows/s; summaries' catch-up %.0f rows/s in steps of %lld rows "
                "(%.0f times the stress load of %d rows a minute) (load average %s)\n",
                Median(copyRates), Median(writerRates), 100.0 * Median(ratios), Median(sqliteRates), Median(catchUpRates),
                static_cast<long long>(kCatchUpStepRows), Median(catchUpRates) * 60.0 / bench::kStressRowsPerBatch,
                bench::kStressRowsPerBatch, bench::LoadAverage().c_str());
    std::filesystem::remove_all(work);
    return 0;
}
