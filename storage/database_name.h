// How a traffic database is named: which texts name a PostgreSQL server, and the name every message prints, without secrets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// True for "postgresql://..." and "postgres://..." URIs, and for libpq's keyword=value connection
// strings ("host=db.lan dbname=traffic user=traf_writer"): everything else given as --db, or as
// the setting dburl, is an SQLite file.
bool IsPostgresDatabase(std::string_view path);

// One secret of a database's name: bytes [Offset, Offset + Length) of it, the value of Keyword.
struct TSecretPart {
    std::size_t Offset = 0;
    std::size_t Length = 0;
    std::string Keyword;   // "password" for a URI's user:password@, else libpq's keyword as given
};

// The secrets a URI or a connection string carries: the password of "user:password@", and the
// value of every parameter libpq keeps secret (password, sslpassword, and any other it shows as
// "*"), in a URI's query (its keys percent-decoded) or as keyword=value. A URI is read more
// widely than libpq reads it (an unencoded "@", "/" or "?" in a password still marks the whole
// password), so that a malformed one is never printed with its password. A file name holds none,
// unless it is written like a connection string with such a keyword.
std::vector<TSecretPart> DatabaseSecrets(std::string_view path);

// The database as every message names it: its path, or its URI or connection string with each
// secret replaced by "***" ("postgresql://collector:***@db.lan/traffic").
std::string PrintableDatabaseName(std::string_view path);
