// A prepared statement on a raw SQLite handle, finalized with its owner, and the few calls around it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

class TSqliteStatement {
public:
    TSqliteStatement() = default;
    ~TSqliteStatement() { sqlite3_finalize(statement_); }
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // False with the engine's text in error when the statement does not compile.
    bool Prepare(sqlite3* database, std::string_view sql, std::string& error)
    {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        database_ = database;
        if (sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) == SQLITE_OK)
            return true;
        error = sqlite3_errmsg(database);
        return false;
    }

    // Parameters count from 1. Text is copied only when asked: SQLITE_STATIC text must outlive the step.
    void BindInt(int parameter, int64_t value) { sqlite3_bind_int64(statement_, parameter, value); }
    void BindNull(int parameter) { sqlite3_bind_null(statement_, parameter); }
    void BindText(int parameter, std::string_view text, bool copy = true)
    {
        sqlite3_bind_text(statement_, parameter, text.data(), static_cast<int>(text.size()),
                          copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
    }

    // SQLITE_ROW, SQLITE_DONE, or an error code (the text then in error).
    int Step(std::string& error)
    {
        const int code = sqlite3_step(statement_);
        if (code != SQLITE_ROW && code != SQLITE_DONE) error = sqlite3_errmsg(database_);
        return code;
    }
    // Runs a statement that returns no row to its end; false with the engine's text otherwise.
    bool Run(std::string& error)
    {
        const int code = Step(error);
        sqlite3_reset(statement_);
        return code == SQLITE_ROW || code == SQLITE_DONE;
    }
    void Reset() { sqlite3_reset(statement_); }

    int Type(int column) const { return sqlite3_column_type(statement_, column); }
    int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    // The column as bytes; valid until the next step or reset.
    std::string_view Text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return bytes == nullptr ? std::string_view() : std::string_view(bytes, sqlite3_column_bytes(statement_, column));
    }

    sqlite3_stmt* Get() const { return statement_; }

private:
    sqlite3* database_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// Runs statements that return nothing (several, separated by ";"); the engine's text on failure.
inline bool ExecuteSql(sqlite3* database, const std::string& sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message != nullptr ? message : sqlite3_errmsg(database);
    sqlite3_free(message);
    return false;
}
