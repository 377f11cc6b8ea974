// SQLite behind the SQL session.
#include "storage/sqlite/sqlite_session.h"

#include <sqlite3.h>

// Builds an SQL condition that is true when mine + theirs stays within a signed 64-bit integer, or
// when either side is null. For example, with theirs = 10 it requires mine <= 9223372036854775797.
// The lower bound is written as -9223372036854775807 - 1 because 9223372036854775808 does not fit
// as an integer literal.
std::string TSqliteDialect::SumFits(const std::string& mine, const std::string& theirs) const
{
    // SQLite evaluates "or" from the left and stops, and an integer subtraction that leaves 64
    // bits turns into a real rather than failing; each arm is kept within range anyway.
    return "(" + mine + " is null or " + theirs + " is null or (" + theirs + " >= 0 and " + mine + " <= 9223372036854775807 - " +
           theirs + ") or (" + theirs + " < 0 and " + mine + " >= (-9223372036854775807 - 1) - " + theirs + "))";
}

bool TSqliteDialect::IsOverflow(const std::string& error) const
{
    // The engine's error text is matched as a substring against kIntegerOverflow.
    return error.find(kIntegerOverflow) != std::string::npos;
}

TSqliteStatement::~TSqliteStatement()
{
    sqlite3_finalize(statement_);
}

void TSqliteStatement::BindInt(int parameter, int64_t value)
{
    sqlite3_bind_int64(statement_, parameter, value);
}

void TSqliteStatement::BindText(int parameter, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's view may end
    // as soon as the call returns.
    sqlite3_bind_text(statement_, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void TSqliteStatement::BindNull(int parameter)
{
    sqlite3_bind_null(statement_, parameter);
}

TSqlStep TSqliteStatement::Step(std::string& error)
{
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return TSqlStep::Row;
    if (code == SQLITE_DONE) return TSqlStep::Done;
    // The message is read from the connection, which reports its most recent failure.
    error = sqlite3_errmsg(database_);
    return TSqlStep::Failed;
}

int TSqliteStatement::Columns() const
{
    return sqlite3_column_count(statement_);
}

std::string TSqliteStatement::ColumnName(int column) const
{
    const char* name = sqlite3_column_name(statement_, column);
    // A missing name becomes an empty string instead of a null pointer.
    return name != nullptr ? name : "";
}

TSqlType TSqliteStatement::Type(int column) const
{
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_NULL: return TSqlType::Null;
    case SQLITE_INTEGER: return TSqlType::Integer;
    case SQLITE_FLOAT: return TSqlType::Real;
    case SQLITE_BLOB: return TSqlType::Blob;
    // Every remaining storage class, which is SQLITE_TEXT, maps to Text.
    default: return TSqlType::Text;
    }
}

int64_t TSqliteStatement::Int(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double TSqliteStatement::Real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

std::string_view TSqliteStatement::Text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The text is fetched before its byte count, as SQLite requires. The view stays valid only
    // until the next Step, Reset or the destructor, and a null column yields an empty view.
    return bytes == nullptr ? std::string_view() : std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

int64_t TSqliteStatement::Changes() const
{
    // This counts rows changed by the connection's most recent insert, update or delete, not by
    // this statement alone.
    return sqlite3_changes64(database_);
}

void TSqliteStatement::Reset()
{
    // Bindings survive a reset, so a statement run again with the same values needs no new Bind
    // calls.
    sqlite3_reset(statement_);
}

TSqliteSession::~TSqliteSession()
{
    // A borrowed connection is left open for its owner.
    if (owned_) sqlite3_close_v2(database_);
}

const TSqlDialect& TSqliteSession::Dialect() const
{
    // The dialect holds no state, so one shared instance serves every session.
    static const TSqliteDialect dialect;
    return dialect;
}

std::unique_ptr<TSqlStatement> TSqliteSession::Prepare(std::string_view sql, std::string& error)
{
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in sql is prepared; any text after it is ignored.
    if (sqlite3_prepare_v2(database_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(database_);
        sqlite3_finalize(statement);
        return nullptr;
    }
    return std::make_unique<TSqliteStatement>(database_, statement);
}

bool TSqliteSession::Execute(std::string_view sql, std::string& error)
{
    // sqlite3_exec needs a terminated string and runs every statement in it.
    const std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(database_, text.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    // The message from exec is preferred; when it is absent, the connection's latest error is used
    // instead.
    error = message != nullptr ? message : sqlite3_errmsg(database_);
    sqlite3_free(message);
    return false;
}
