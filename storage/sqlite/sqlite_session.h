// SQLite behind the SQL session: statements on one sqlite3 connection, and its dialect.
#pragma once

#include "storage/sql/sql_dialect.h"
#include "storage/sql/sql_session.h"

struct sqlite3;
struct sqlite3_stmt;

// Supplies the SQLite spellings that shared SQL code asks the dialect for.
class TSqliteDialect final : public TSqlDialect {
public:
    const char* Name() const override { return "SQLite"; }
    const char* RowId() const override { return "rowid"; }
    std::string TextType(int width) const override { return "varchar(" + std::to_string(width) + ")"; }
    const char* IntegerType() const override { return "integer"; }
    const char* KeyedTable() const override { return " without rowid"; }
    std::string SumFits(const std::string& mine, const std::string& theirs) const override;
    bool IsOverflow(const std::string& error) const override;
    // A unary plus makes the column an expression, so SQLite will not use an index on it.
    std::string WithoutIndex(const std::string& column) const override { return "+" + column; }
    std::string Ordered(const std::string& expression, bool descending) const override
    {
        return descending ? expression + " desc" : expression;
    }
    // A negative limit means no limit in SQLite.
    const char* NoLimit() const override { return "limit -1"; }
    // SQLite keeps the left table of a cross join as the outer loop.
    const char* OuterLoopJoin() const override { return "cross join"; }
};

class TSqliteStatement final : public TSqlStatement {
public:
    // The statement owns statement_ and finalizes it when destroyed, while database_ is borrowed
    // for error messages and change counts.
    TSqliteStatement(sqlite3* database, sqlite3_stmt* statement) : database_(database), statement_(statement) {}
    ~TSqliteStatement() override;
    // A copy would finalize the same statement a second time.
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    void BindInt(int parameter, int64_t value) override;
    void BindText(int parameter, std::string_view text) override;
    void BindNull(int parameter) override;
    TSqlStep Step(std::string& error) override;
    int Columns() const override;
    std::string ColumnName(int column) const override;
    TSqlType Type(int column) const override;
    int64_t Int(int column) const override;
    double Real(int column) const override;
    std::string_view Text(int column) const override;
    int64_t Changes() const override;
    void Reset() override;

private:
    sqlite3* database_;
    sqlite3_stmt* statement_;
};

// A session on a connection it owns (closed with it) or borrows.
class TSqliteSession final : public TSqlSession {
public:
    TSqliteSession(sqlite3* database, bool owned) : database_(database), owned_(owned) {}
    ~TSqliteSession() override;
    // Copying an owning session would close the connection twice.
    TSqliteSession(const TSqliteSession&) = delete;
    TSqliteSession& operator=(const TSqliteSession&) = delete;

    const TSqlDialect& Dialect() const override;
    std::unique_ptr<TSqlStatement> Prepare(std::string_view sql, std::string& error) override;
    bool Execute(std::string_view sql, std::string& error) override;
    // IMMEDIATE takes the write lock at begin, so a lock conflict shows up there instead of at the
    // first write halfway through.
    bool BeginWrite(std::string& error) override { return Execute("BEGIN IMMEDIATE", error); }
    // A plain BEGIN defers locking, so the read snapshot starts at the first read.
    bool BeginRead(std::string& error) override { return Execute("BEGIN", error); }

    // Exposes the raw connection for SQLite calls the session interface does not offer.
    sqlite3* Handle() const { return database_; }

private:
    sqlite3* database_;
    bool owned_;
};
