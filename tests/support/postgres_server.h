// Throw-away PostgreSQL servers and databases for tests (tests/support/postgres-test-server.sh).
//
// CTest starts one server for the whole run (the "postgres" fixture) and names its folder in the
// file TRAF_TEST_POSTGRES_FILE; a test program run on its own starts one for itself instead.
// Each test gets a database of its own on it, dropped afterwards. A test that stops and starts
// the server starts a private one.
#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace postgres_test {

inline std::string Script()
{
    return std::string(TRAF_TEST_SOURCE_DIR) + "/support/postgres-test-server.sh";
}

// Runs the script; its first line of output, or an exception naming what failed.
inline std::string RunScript(const std::string& arguments)
{
    const std::string command = Script() + " " + arguments;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, pipe.get()) != nullptr;
    const int status = pclose(pipe.release());
    if (status != 0) throw std::runtime_error(command + " failed (status " + std::to_string(status) + ")");
    std::string text = read ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// A server in a folder of its own, removed with the object.
class TServer {
public:
    TServer() : folder_(RunScript("create")) {}
    ~TServer()
    {
        try {
            RunScript("remove " + folder_);
        } catch (const std::exception&) {
        }
    }
    TServer(const TServer&) = delete;
    TServer& operator=(const TServer&) = delete;

    const std::string& Folder() const { return folder_; }
    void Stop() { RunScript("stop " + folder_); }
    void Start() { RunScript("start " + folder_); }

    // A URI of a database on this server; the socket folder goes in as "host".
    std::string Uri(const std::string& database, const std::string& user = "traf") const
    {
        return "postgresql://" + user + "@/" + database + "?host=" + folder_;
    }

private:
    std::string folder_;
};

// The server of this test run: CTest's, or one of the program's own.
inline std::string SharedFolder()
{
    if (const char* file = std::getenv("TRAF_TEST_POSTGRES_FILE")) {
        std::ifstream named(file);
        std::string folder;
        if (named && std::getline(named, folder) && !folder.empty()) return folder;
    }
    static TServer own;
    return own.Folder();
}

using TTextRows = std::vector<std::vector<std::string>>;

// A superuser's libpq connection to one database of a test server, for what the tests set up
// and check beside the code under test.
class TConnection {
public:
    TConnection(const std::string& folder, const std::string& database)
        : connection_(PQconnectdb(("postgresql://traf@/" + database + "?host=" + folder).c_str()), &PQfinish)
    {
        PQsetNoticeProcessor(connection_.get(), [](void*, const char*) {}, nullptr);
    }

    // Empty, or the server's words.
    std::string Exec(const std::string& statement)
    {
        TTextRows ignored;
        return Query(statement, ignored);
    }
    // The rows as text (a null reads as "NULL"); on failure one row holding the server's words.
    TTextRows Rows(const std::string& statement)
    {
        TTextRows rows;
        if (std::string error = Query(statement, rows); !error.empty()) return {{"error: " + error}};
        return rows;
    }
    std::string Scalar(const std::string& statement)
    {
        const TTextRows rows = Rows(statement);
        return rows.empty() || rows.front().empty() ? std::string() : rows.front().front();
    }
    // A statement with $1, $2, ... given as texts.
    TTextRows Rows(const std::string& statement, const std::vector<std::string>& values)
    {
        TTextRows rows;
        if (std::string error = Query(statement, rows, &values); !error.empty()) return {{"error: " + error}};
        return rows;
    }

private:
    std::string Query(const std::string& statement, TTextRows& rows, const std::vector<std::string>* values = nullptr)
    {
        if (PQstatus(connection_.get()) != CONNECTION_OK) return PQerrorMessage(connection_.get());
        std::vector<const char*> texts;
        if (values != nullptr)
            for (const std::string& value : *values) texts.push_back(value.c_str());
        std::unique_ptr<PGresult, decltype(&PQclear)> result(
            values == nullptr ? PQexec(connection_.get(), statement.c_str())
                              : PQexecParams(connection_.get(), statement.c_str(), static_cast<int>(texts.size()), nullptr, texts.data(),
                                             nullptr, nullptr, 0),
            &PQclear);
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return PQresultErrorMessage(result.get());
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            std::vector<std::string>& values = rows.emplace_back();
            for (int column = 0; column < PQnfields(result.get()); ++column)
                values.push_back(PQgetisnull(result.get(), row, column) ? "NULL" : PQgetvalue(result.get(), row, column));
        }
        return {};
    }

    std::unique_ptr<PGconn, decltype(&PQfinish)> connection_;
};

inline std::string Administer(const std::string& folder, const std::string& database, const std::string& statement)
{
    return TConnection(folder, database).Exec(statement);
}

// A database of its own for one test, on the shared server or on the one given.
class TDatabase {
public:
    explicit TDatabase(const std::string& folder = SharedFolder()) : folder_(folder)
    {
        static std::atomic<int> made{0};
        name_ = "traf_test_" + std::to_string(::getpid()) + "_" + std::to_string(made++);
        if (const std::string error = Administer(folder_, "postgres", "create database " + name_); !error.empty())
            throw std::runtime_error("cannot create the test database " + name_ + ": " + error);
    }
    ~TDatabase() { Administer(folder_, "postgres", "drop database if exists " + name_ + " with (force)"); }
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Folder() const { return folder_; }
    std::string Uri(const std::string& user = "traf") const
    {
        return "postgresql://" + user + "@/" + name_ + "?host=" + folder_;
    }
    TConnection Connect() const { return TConnection(folder_, name_); }

private:
    std::string folder_;
    std::string name_;
};

// A login role of its own with a password, dropped with the object (after the databases that
// granted it rights, which must go first). libpq finds its password in a file of its own, which
// PGPASSFILE names while the object lives, for this process and the programs it starts.
class TRole {
public:
    explicit TRole(const std::string& folder = SharedFolder()) : folder_(folder)
    {
        static std::atomic<int> made{0};
        name_ = "traf_role_" + std::to_string(::getpid()) + "_" + std::to_string(made++);
        if (const std::string error = Administer(folder_, "postgres", "create role " + name_ + " login password 'role-pw'");
            !error.empty())
            throw std::runtime_error("cannot create the test role " + name_ + ": " + error);
        char pattern[] = "/tmp/traf-pgpass-XXXXXX";
        const int file = ::mkstemp(pattern);
        if (file < 0) throw std::runtime_error("cannot make a password file");
        passFile_ = pattern;
        const std::string line = "*:*:*:" + name_ + ":role-pw\n";
        const bool written = ::write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(file);
        if (!written) throw std::runtime_error("cannot write the password file " + passFile_);
        const char* previous = std::getenv("PGPASSFILE");
        if (previous != nullptr) previous_ = previous;
        ::setenv("PGPASSFILE", passFile_.c_str(), 1);
    }
    ~TRole()
    {
        if (previous_) ::setenv("PGPASSFILE", previous_->c_str(), 1);
        else ::unsetenv("PGPASSFILE");
        std::remove(passFile_.c_str());
        Administer(folder_, "postgres", "drop role if exists " + name_);
    }
    TRole(const TRole&) = delete;
    TRole& operator=(const TRole&) = delete;

    const std::string& Name() const { return name_; }

private:
    std::string folder_;
    std::string name_;
    std::string passFile_;
    std::optional<std::string> previous_;
};

} // namespace postgres_test
