// What SQLite and PostgreSQL write differently, for the statements the storage code builds itself.
#pragma once

#include <string>

class TSqlDialect {
public:
    virtual ~TSqlDialect() = default;

    // "SQLite" or "PostgreSQL", for messages.
    virtual const char* Name() const = 0;
    // The column that numbers ov_traffic's rows in the order they were stored.
    virtual const char* RowId() const = 0;
    // Column types: a text of at most width characters (compared byte by byte), a 64-bit integer.
    virtual std::string TextType(int width) const = 0;
    virtual const char* IntegerType() const = 0;
    // Written after the column list of a table whose rows live in its primary key's order.
    virtual const char* KeyedTable() const = 0;
    // A condition that holds when theirs can be added to mine (either may be null) without
    // leaving 64 bits, written so that evaluating it never fails itself.
    virtual std::string SumFits(const std::string& mine, const std::string& theirs) const = 0;
    // The engine's failure of a sum that leaves 64 bits.
    virtual bool IsOverflow(const std::string& error) const = 0;
    // The engine's failure of a transaction it chose to end to break a deadlock: worth another try.
    virtual bool IsDeadlock(const std::string& error) const { return error.find("deadlock detected") != std::string::npos; }
    // A column read so that no index on it is used for the condition it is in (SQLite's unary
    // plus); the column itself where the planner needs no such hint.
    virtual std::string WithoutIndex(const std::string& column) const = 0;
    // A join whose left side the planner keeps as the outer loop ("cross join" on SQLite).
    virtual const char* OuterLoopJoin() const = 0;
    // An ordering term that sorts nulls as SQLite does: before every value ascending, after
    // every value descending.
    virtual std::string Ordered(const std::string& expression, bool descending) const = 0;
    // The limit that keeps every row, for an offset without one.
    virtual const char* NoLimit() const = 0;
};

// The engine's words for a sum that leaves 64 bits, as a view reports it on either engine.
inline constexpr const char* kIntegerOverflow = "integer overflow";
