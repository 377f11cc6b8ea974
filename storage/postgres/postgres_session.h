// PostgreSQL behind the SQL session: statements on one libpq connection, and its dialect.
#pragma once

#include "storage/sql/sql_dialect.h"
#include "storage/sql/sql_session.h"

#include <optional>
#include <string>
#include <vector>

// libpq names its connection and result these structs; declaring them here lets this header name
// the pointers without including libpq's own header.
struct pg_conn;
struct pg_result;

class TPostgresDialect final : public TSqlDialect {
public:
    const char* Name() const override { return "PostgreSQL"; }
    const char* RowId() const override { return "u_rowid"; }
    // The "C" collation compares text byte by byte, so ordering and comparisons do not depend on
    // the database's locale.
    std::string TextType(int width) const override { return "varchar(" + std::to_string(width) + ") collate \"C\""; }
    const char* IntegerType() const override { return "bigint"; }
    const char* KeyedTable() const override { return ""; }
    std::string SumFits(const std::string& mine, const std::string& theirs) const override;
    bool IsOverflow(const std::string& error) const override;
    std::string WithoutIndex(const std::string& column) const override { return column; }
    std::string Ordered(const std::string& expression, bool descending) const override
    {
        // PostgreSQL ranks NULL above every value, so naming where the nulls go puts them first
        // when ascending and last when descending, as if NULL were smallest; ("u_date", true)
        // gives "u_date desc nulls last".
        return expression + (descending ? " desc nulls last" : " nulls first");
    }
    // PostgreSQL reads "limit all" as no limit at all.
    const char* NoLimit() const override { return "limit all"; }
    const char* OuterLoopJoin() const override { return "join"; }
};

// A statement's SQL with "?N" (and "?") outside quotes written as PostgreSQL's "$N".
std::string PostgresParameters(std::string_view sql);

// libpq's texts span lines ("...failed: Connection refused\n\tIs the server running..."); a
// person is told them on one.
std::string OneLine(std::string_view text);

class TPostgresStatement final : public TSqlStatement {
public:
    // Nothing reaches the server here; the statement only keeps the connection pointer and the
    // text for later.
    TPostgresStatement(pg_conn* connection, std::string sql) : connection_(connection), sql_(std::move(sql)) {}
    ~TPostgresStatement() override;
    TPostgresStatement(const TPostgresStatement&) = delete;
    TPostgresStatement& operator=(const TPostgresStatement&) = delete;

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
    bool Overflows(int column) const override;
    void Reset() override;

private:
    void Bind(int parameter, std::optional<std::string> value);

    pg_conn* connection_;
    std::string sql_;
    // Each parameter's value as text, with an empty optional standing for a bound NULL.
    std::vector<std::optional<std::string>> values_;
    // Stays nullptr until a result is held.
    pg_result* result_ = nullptr;
    int row_ = -1;   // the row Step gave last; -1 before the statement ran
};

// A session on a connection it owns (finished with it) or borrows.
class TPostgresSession final : public TSqlSession {
public:
    TPostgresSession(pg_conn* connection, bool owned) : connection_(connection), owned_(owned) {}
    ~TPostgresSession() override;
    TPostgresSession(const TPostgresSession&) = delete;
    TPostgresSession& operator=(const TPostgresSession&) = delete;

    const TSqlDialect& Dialect() const override;
    std::unique_ptr<TSqlStatement> Prepare(std::string_view sql, std::string& error) override;
    bool Execute(std::string_view sql, std::string& error) override;
    bool BeginWrite(std::string& error) override { return Execute("begin", error); }
    // Repeatable read gives every statement of the transaction one snapshot, so a reader's several
    // queries agree with each other even while collectors commit meanwhile.
    bool BeginRead(std::string& error) override { return Execute("begin isolation level repeatable read", error); }

    // The store calls libpq on this connection directly, for its status, its cancel object and its
    // own table helpers.
    pg_conn* Handle() const { return connection_; }

private:
    pg_conn* connection_;
    bool owned_;
};
