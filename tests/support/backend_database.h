// One empty traffic database of either backend for a test, and a connection beside the code under
// test that reads what is really stored there.
//
// An SQLite database is a file in a temporary folder; a PostgreSQL one is a database of its own on
// the test run's server (support/postgres_server.h). Rows read back come as text on both, a null
// as "<null>", so that one table of expected rows serves both backends.
#pragma once

#include "support/postgres_server.h"
#include "support/raw_connection.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

enum class TBackend { Sqlite, Postgres };

inline std::string BackendName(const ::testing::TestParamInfo<TBackend>& info)
{
    return info.param == TBackend::Sqlite ? "Sqlite" : "Postgres";
}

// How GoogleTest names the parameter in a failure.
inline void PrintTo(TBackend backend, std::ostream* out)
{
    *out << (backend == TBackend::Sqlite ? "SQLite" : "PostgreSQL");
}

// For INSTANTIATE_TEST_SUITE_P(Backends, Suite, BothBackends(), BackendName).
inline auto BothBackends()
{
    return ::testing::Values(TBackend::Sqlite, TBackend::Postgres);
}

// Why the backend cannot be tested on this machine, or empty. Only a machine without PostgreSQL's
// server programs skips; anywhere they are installed a server that fails to start fails the test.
inline std::string BackendMissing(TBackend backend)
{
    if (backend == TBackend::Sqlite) return {};
    std::error_code error;
    for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
        if (std::filesystem::exists(version.path() / "bin" / "initdb", error)) return {};
    return "PostgreSQL's server programs are not installed (Debian package postgresql): its cases are skipped";
}

class TBackendDatabase {
public:
    // fileName: the SQLite file's name in its folder.
    explicit TBackendDatabase(TBackend backend, const std::string& fileName = "traffic.sqlite") : backend_(backend)
    {
        if (backend == TBackend::Postgres) {
            postgres_ = std::make_unique<postgres_test::TDatabase>();
            path_ = postgres_->Uri();
        } else {
            path_ = folder_.File(fileName);
        }
    }

    bool Postgres() const { return backend_ == TBackend::Postgres; }
    // The --db argument: a file path or a postgresql:// URI.
    const std::string& Path() const { return path_; }
    const TTempFolder& Folder() const { return folder_; }
    postgres_test::TDatabase& Server() { return *postgres_; }

    // Empty, or the engine's words.
    std::string Exec(const std::string& statement)
    {
        if (Postgres()) return postgres_->Connect().Exec(statement);
        return TRawConnection(path_).Exec(statement);
    }
    TTextRows Rows(const std::string& statement)
    {
        if (!Postgres()) return TRawConnection(path_).Rows(statement);
        TTextRows rows = postgres_->Connect().Rows(statement);
        for (auto& row : rows)
            for (std::string& value : row)
                if (value == "NULL") value = "<null>";
        return rows;
    }
    std::string Scalar(const std::string& statement)
    {
        const TTextRows rows = Rows(statement);
        return rows.empty() || rows.front().empty() ? "<none>" : rows.front().front();
    }

    // The column that orders ov_traffic's rows as they were inserted.
    std::string TrafficOrder() const { return Postgres() ? "u_rowid" : "rowid"; }
    // The same for a table without such a column; PostgreSQL's physical order is the insertion
    // order of a table that was only ever inserted into.
    std::string InsertionOrder() const { return Postgres() ? "ctid" : "rowid"; }

    // The names of the tables starting "ov_", in order, with commas.
    std::string Tables()
    {
        return Scalar(Postgres() ? "select coalesce(string_agg(table_name, ',' order by table_name), '') from "
                                   "information_schema.tables where table_schema = current_schema() and "
                                   "table_name like 'ov\\_%'"
                                 : "select ifnull(group_concat(name, ','), '') from (select name from sqlite_master where "
                                   "type = 'table' and name like 'ov\\_%' escape '\\' order by name)");
    }
    // The names of a table's indexes, in order. PostgreSQL: but the primary key's and the one on
    // u_rowid, which stand for SQLite's rowid.
    TTextRows Indexes(const std::string& table)
    {
        return Rows(Postgres() ? "select indexname from pg_indexes where tablename = '" + table +
                                     "' and indexname not like '%pkey' and indexdef not like '%(u_rowid)' order by indexname"
                               : "select name from pragma_index_list('" + table + "') where origin = 'c' order by name");
    }

private:
    TBackend backend_;
    TTempFolder folder_;
    std::unique_ptr<postgres_test::TDatabase> postgres_;
    std::string path_;
};

// Another connection holds what a batch needs to write ov_traffic, until Release(): SQLite's write
// lock, or on PostgreSQL a lock on the table that keeps inserts and deletes out. The database's
// tables must exist.
class TTrafficWriteLock {
public:
    explicit TTrafficWriteLock(TBackendDatabase& database)
    {
        if (database.Postgres()) {
            postgres_.emplace(database.Server().Connect());
            EXPECT_EQ(postgres_->Exec("begin"), "");
            EXPECT_EQ(postgres_->Exec("lock table ov_traffic in share row exclusive mode"), "");
        } else {
            sqlite_.emplace(database.Path());
            sqlite_->WaitForLocks(5000);   // a writer may be inside a short transaction
            EXPECT_EQ(sqlite_->Exec("begin immediate"), "");
        }
    }
    void Release() { EXPECT_EQ(postgres_ ? postgres_->Exec("commit") : sqlite_->Exec("commit"), ""); }
    // What a statement that waited too long for it says.
    const char* Refusal() const { return postgres_ ? "lock timeout" : "database is locked"; }

private:
    std::optional<TRawConnection> sqlite_;
    std::optional<postgres_test::TConnection> postgres_;
};

// A value-parameterised suite's base: each test gets a fresh database of its backend, or is
// skipped with the reason on a machine that cannot run the backend.
class BackendTest : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        if (const std::string missing = BackendMissing(GetParam()); !missing.empty()) GTEST_SKIP() << missing;
        database_.emplace(GetParam());
    }

    bool Postgres() const { return GetParam() == TBackend::Postgres; }
    TBackendDatabase& Database() { return *database_; }
    const std::string& Path() const { return database_->Path(); }

    std::optional<TBackendDatabase> database_;
};
