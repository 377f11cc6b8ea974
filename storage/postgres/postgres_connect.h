// How the PostgreSQL engine connects: a URI or connection string read by libpq's rules, secrets refused, a time-out added.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// True for "postgresql://..." and "postgres://..." URIs (a connection string is keyword=value).
bool IsPostgresUri(std::string_view path);

// The connection's keywords as libpq's conninfo string (key='value' pairs). A URI or connection
// string that libpq cannot parse, or that carries a password or another secret (secrets come only
// from libpq's own sources: ~/.pgpass, PGPASSFILE, a service file) is refused with the reason,
// which never repeats the secret.
struct TPostgresConnectOptions {
    bool Ok = false;
    std::string Error;
    std::string Options;
};
TPostgresConnectOptions PostgresConnectOptions(const std::string& uri);

// A viewer's statement written for SQLite in the form PostgreSQL reads: "limit :skip, 10" as
// "limit 10 offset :skip", a derived table given the name PostgreSQL requires, and a cast of a
// service number that does not fail on text that is not one.
QString PostgresStatement(const QString& statement);
