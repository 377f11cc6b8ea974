// The yardstick of the flush writer: the same rows inserted by a bare SQLite loop, nothing else.
#pragma once

#include "capture/date_time.h"
#include "capture/naming.h"
#include "collector/flush_writer.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

// One stored row with every value already in its stored form.
struct TStoredRow {
    std::array<std::string, 15> Values;   // u_date ... u_dir; the counts (3 to 8) as decimal text
    std::array<int64_t, 15> Numbers{};    // the counts as numbers
};

// The rows as the writer stores them (key order, direction, texts), made before the clock starts.
inline std::vector<TStoredRow> StoredRows(const TFlushBatch& batch, const TLocalPrefixList& prefixes)
{
    std::vector<TStoredRow> stored;
    for (const TTrafficRow& row : TFlushWriter::RowsOf(batch, prefixes)) {
        const TTrafficInfo& r = row.Record;
        stored.push_back({{DateText(row.FlushTime), IpToText(r.LocalIp), IpToText(r.RemoteIp), std::to_string(r.ServiceProto),
                           std::to_string(r.ServicePort), std::to_string(r.SentBytes), std::to_string(r.SentPackets),
                           std::to_string(r.ReceivedBytes), std::to_string(r.ReceivedPackets), TimeOfDayText(r.FirstSeen),
                           TimeOfDayText(r.LastSeen), "1", MacToText(r.LocalMac), MacToText(r.RemoteMac), row.Direction}});
        for (int i = 3; i <= 8; ++i) stored.back().Numbers[i] = std::stoll(stored.back().Values[i]);
    }
    return stored;
}

// A plain program's insert into a file the collector has created (same schema, index and journal
// mode): a connection opened with SQLite's defaults, one prepared statement, one transaction per
// batch, texts bound as text and counts as integers. Returns the seconds the inserts took.
inline double BareInsert(const std::string& path, const std::vector<std::vector<TStoredRow>>& batches)
{
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bare insert: cannot open %s\n", path.c_str());
        std::exit(1);
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database, "insert into ov_traffic values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& rows : batches) {
        sqlite3_exec(database, "begin", nullptr, nullptr, nullptr);
        for (const TStoredRow& row : rows) {
            for (int i = 0; i < 15; ++i) {
                if (i >= 3 && i <= 8)
                    sqlite3_bind_int64(insert, i + 1, row.Numbers[i]);
                else
                    sqlite3_bind_text(insert, i + 1, row.Values[i].data(), static_cast<int>(row.Values[i].size()), SQLITE_STATIC);
            }
            if (sqlite3_step(insert) != SQLITE_DONE) {
                std::fprintf(stderr, "bare insert: %s\n", sqlite3_errmsg(database));
                std::exit(1);
            }
            sqlite3_reset(insert);
        }
        sqlite3_exec(database, "commit", nullptr, nullptr, nullptr);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sqlite3_finalize(insert);
    sqlite3_close(database);
    return seconds;
}

} // namespace bench
