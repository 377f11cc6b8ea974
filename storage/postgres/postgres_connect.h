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
