// One connection's SQL as the storage code above the engines sees it: statements, their rows, transactions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// What a column of a row holds. Engines that type their columns (PostgreSQL) give the type of the
// column; SQLite gives the type of the value, which any column may hold.
enum class TSqlType { Null, Integer, Real, Text, Blob };

enum class TSqlStep { Row, Done, Failed };

// A prepared statement with numbered parameters, written "?1", "?2" (or "?" for the next number)
// whatever the engine; texts are copied when bound. Rows are read one at a time; a statement is run
// again after Reset, with new values bound.
class TSqlStatement {
public:
    virtual ~TSqlStatement() = default;

    virtual void BindInt(int parameter, int64_t value) = 0;
    virtual void BindText(int parameter, std::string_view text) = 0;
    virtual void BindNull(int parameter) = 0;

    // The next row, the end, or a failure (the engine's words in error).
    virtual TSqlStep Step(std::string& error) = 0;
    virtual int Columns() const = 0;
    virtual std::string ColumnName(int column) const = 0;
    virtual TSqlType Type(int column) const = 0;
    virtual int64_t Int(int column) const = 0;
    virtual double Real(int column) const = 0;
    // Valid until the next step or reset.
    virtual std::string_view Text(int column) const = 0;
    // Rows the last run inserted, updated or deleted.
    virtual int64_t Changes() const = 0;
    // The column holds a whole number past 64 bits (a server's sum; SQLite fails such a sum itself).
    virtual bool Overflows(int /*column*/) const { return false; }
    virtual void Reset() = 0;

    // Runs the statement to its end and resets it; false with the engine's words otherwise.
    bool Run(std::string& error)
    {
        TSqlStep step = Step(error);
        while (step == TSqlStep::Row) step = Step(error);
        const bool done = step == TSqlStep::Done;
        if (done) changes_ = Changes();
        Reset();
        return done;
    }
    // Rows changed by the last Run.
    int64_t Changed() const { return changes_; }

private:
    int64_t changes_ = 0;
};

class TSqlDialect;

// A connection that runs statements. It belongs to the thread that uses it.
class TSqlSession {
public:
    virtual ~TSqlSession() = default;

    virtual const TSqlDialect& Dialect() const = 0;
    // Null with the engine's words in error when the statement does not compile.
    virtual std::unique_ptr<TSqlStatement> Prepare(std::string_view sql, std::string& error) = 0;
    // Runs statements that return nothing, several separated by ";" and no parameters.
    virtual bool Execute(std::string_view sql, std::string& error) = 0;
    // A transaction that writes: it holds the engine's write lock (SQLite) from its start, so it
    // never fails half-way because another connection began writing after it read.
    virtual bool BeginWrite(std::string& error) = 0;
    // A transaction that reads one snapshot of the database for all its statements.
    virtual bool BeginRead(std::string& error) = 0;
    bool Commit(std::string& error) { return Execute("COMMIT", error); }
    // Ends the transaction; a failure may have ended it inside the engine already.
    void Rollback()
    {
        std::string ignored;
        Execute("ROLLBACK", ignored);
    }
};

// Runs body inside one write transaction, committed when body returns true, else rolled back.
template <typename TBody>
bool InWriteTransaction(TSqlSession& session, std::string& error, TBody&& body)
{
    if (!session.BeginWrite(error)) return false;
    if (body() && session.Commit(error)) return true;
    session.Rollback();
    return false;
}

// Runs body inside one read transaction: one snapshot for everything it reads.
template <typename TBody>
bool InReadTransaction(TSqlSession& session, std::string& error, TBody&& body)
{
    if (!session.BeginRead(error)) return false;
    const bool done = body();
    std::string ignored;
    if (!session.Commit(done ? error : ignored)) session.Rollback();
    return done && error.empty();
}

// The first column of the only row as a whole number (0 without a row); nothing when it failed.
std::optional<int64_t> SingleInt(TSqlSession& session, std::string_view sql, std::string& error);
