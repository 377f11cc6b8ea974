// PostgreSQL as the traffic database: its URIs, the connection, the layout and the statements
// whose SQL or method differs from SQLite's.
#pragma once

#include "common/traffic_database.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// True for "postgresql://..." and "postgres://...": everything else given as --db is a file.
bool IsPostgresUri(std::string_view path);

// The libpq keywords of a URI as Qt's PostgreSQL driver takes them (semicolon-separated
// key='value' pairs). A URI that libpq cannot parse, one that carries a password (passwords come
// only from libpq's own sources: ~/.pgpass, PGPASSFILE, a service file) or a value Qt's driver
// would split are refused with the reason.
struct TPostgresConnectOptions {
    bool Ok = false;
    std::string Error;
    QString Options;
};
TPostgresConnectOptions PostgresConnectOptions(const std::string& uri);

// A viewer's statement written for SQLite in the form PostgreSQL reads: "limit :skip, 10" as
// "limit 10 offset :skip", a derived table given the name PostgreSQL requires, and a cast of a
// service number that does not fail on text that is not one.
QString PostgresStatement(const QString& statement);

class TSqlSession;
class TSummaryDialect;
class TSummaryEngine;

// One connection's PostgreSQL side: opened through Qt's QPSQL driver, with libpq on the same
// connection for the traffic COPY and the advisory locks. Lives on the thread of its connection.
class TPostgresTraffic {
public:
    explicit TPostgresTraffic(std::string uri) : uri_(std::move(uri)) {}

    // Connects; a viewer's session is read-only. The failure is one line naming the URI.
    TDatabaseResult Open(QSqlDatabase& connection, TDatabaseMode mode);
    // Collector: checks the layout of what exists (reads only), then creates what is missing under
    // a lock that lets one collector at a time create. check runs between the two.
    TDatabaseResult PrepareTables(QSqlDatabase& connection, const std::function<std::string()>& check);
    // Viewer: the tables it reads are there.
    TDatabaseResult CheckViewerTables(QSqlDatabase& connection);

    // The minute flush in one transaction: the rows by COPY, then every sender of an "out" row
    // registered in ov_localip, in one statement that ignores known pairs.
    // With an identity the flush is first recorded in ov_flushes; when it is there already the
    // transaction stores nothing and alreadyStored is set.
    bool WriteBatch(QSqlDatabase& connection, std::span<const TTrafficRow> rows, const TFlushIdentity* identity,
                    bool& alreadyStored, std::string& error);
    bool RegisterLocalHost(QSqlDatabase& connection, const std::string& address, const std::string& mac,
                           std::string& error);
    // The retention purge, run by one collector at a time: when another holds the maintenance lock
    // the result is Ok with Skipped set and nothing deleted. The summaries are trimmed in its transaction.
    TDeleteResult DeleteTrafficUpTo(QSqlDatabase& connection, std::string_view cutoffDate, TSqlSession& session,
                                    const TSummaryDialect& summaries, TSummaryEngine& engine);

    // The server closed the connection or cannot be reached: the connection must be opened again.
    static bool ConnectionLost(const QSqlDatabase& connection);
    // A call that asks the server, from any thread, to cancel the statement running on this
    // connection (libpq's PQcancel); empty when the connection is not open.
    static std::function<void()> Canceller(const QSqlDatabase& connection);

    // The connection's libpq handle, or null when it is not open.
    static struct pg_conn* LibpqHandle(const QSqlDatabase& connection);

private:
    // u_rowid as ov_traffic's key, made under the schema lock when it is not there yet.
    TDatabaseResult KeyRowIds(struct pg_conn* handle);
    bool RegisterPairs(QSqlDatabase& connection, std::span<const std::pair<std::string, std::string>> pairs,
                   std::string& error);

    std::string uri_;
    bool uniqueHosts_ = false;   // ov_localip has the unique index on (u_lip, u_lmac)
};
