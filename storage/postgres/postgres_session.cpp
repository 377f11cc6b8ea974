// PostgreSQL behind the SQL session.
#include "storage/postgres/postgres_session.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>

namespace {

// Type oids of the columns read as numbers (pg_type.h).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

// Parses the whole text as a signed decimal that fits in 64 bits; returns none for an empty text,
// trailing characters, a fraction such as "1.5", or a value too large, like a numeric sum of
// "9223372036854775808".
std::optional<int64_t> WholeNumber(std::string_view text)
{
    int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

// Builds a SQL condition that is true when either side is null or their sum fits in a bigint; for
// mine "a" and theirs "b" it yields "(a is null or b is null or cast(a as numeric) + b between
// ...)".
std::string TPostgresDialect::SumFits(const std::string& mine, const std::string& theirs) const
{
    // PostgreSQL may evaluate either side of an "or" first, so the bound is checked in numeric,
    // where the addition itself cannot fail.
    return "(" + mine + " is null or " + theirs + " is null or cast(" + mine + " as numeric) + " + theirs +
           " between -9223372036854775808 and 9223372036854775807)";
}

// An error counts as overflow when the server's text contains "out of range" or kIntegerOverflow
// anywhere in it.
bool TPostgresDialect::IsOverflow(const std::string& error) const
{
    return error.find("out of range") != std::string::npos || error.find(kIntegerOverflow) != std::string::npos;
}

// Rewrites "?" placeholders into PostgreSQL's "$n". A bare "?" takes the next number; a "?N" keeps
// N and resets the count, so "a = ? and b = ?5 and c = ?" becomes "a = $1 and b = $5 and c = $6".
// Anything inside single or double quotes is copied unchanged; a doubled quote closes and reopens,
// which still copies it whole.
std::string PostgresParameters(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size() + 16);
    int next = 1;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote != 0) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        std::size_t digits = i + 1;
        while (digits < sql.size() && sql[digits] >= '0' && sql[digits] <= '9') ++digits;
        if (digits == i + 1) {
            out += '$';
            out += std::to_string(next++);
        } else {
            const std::string_view number = sql.substr(i + 1, digits - i - 1);
            out += "$";
            out += number;
            next = std::atoi(std::string(number).c_str()) + 1;
            // The loop's ++i then lands on the first character after the digits.
            i = digits - 1;
        }
    }
    return out;
}

// Collapses each run of spaces, tabs and line breaks into one space and drops leading and trailing
// ones, so "ERROR:  bad\n  value\n" becomes "ERROR: bad value".
std::string OneLine(std::string_view text)
{
    std::string line;
    bool space = false;
    for (const char c : text) {
        if (c == '\n' || c == '\t' || c == '\r' || c == ' ') {
            space = !line.empty();
            continue;
        }
        if (space) line += ' ';
        space = false;
        line += c;
    }
    return line;
}

TPostgresStatement::~TPostgresStatement()
{
    PQclear(result_);
}

// Parameters are 1-based and anything below 1 is ignored. Binding 3 on an empty list grows it to
// three, and the unbound 1 and 2 stay nullopt, which Step sends as SQL null.
void TPostgresStatement::Bind(int parameter, std::optional<std::string> value)
{
    if (parameter < 1) return;
    if (values_.size() < static_cast<std::size_t>(parameter)) values_.resize(static_cast<std::size_t>(parameter));
    values_[static_cast<std::size_t>(parameter - 1)] = std::move(value);
}

void TPostgresStatement::BindInt(int parameter, int64_t value)
{
    Bind(parameter, std::to_string(value));
}

void TPostgresStatement::BindText(int parameter, std::string_view text)
{
    Bind(parameter, std::string(text));
}

void TPostgresStatement::BindNull(int parameter)
{
    Bind(parameter, std::nullopt);
}

// row_ of -1 means the statement has not run yet. The first call executes it with the current
// bindings, and each call moves one row on, so a statement without rows gives Done at once. Reset
// returns row_ to -1, so the next Step runs the statement again.
TSqlStep TPostgresStatement::Step(std::string& error)
{
    if (row_ < 0) {
        std::vector<const char*> values;
        values.reserve(values_.size());
        for (const std::optional<std::string>& value : values_) values.push_back(value ? value->c_str() : nullptr);
        PQclear(result_);
        // Parsed with each run: one round trip, and nothing left behind on the server.
        result_ = PQexecParams(connection_, sql_.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = result_ != nullptr ? PQresultStatus(result_) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error = OneLine(result_ != nullptr ? PQresultErrorMessage(result_) : PQerrorMessage(connection_));
            if (error.empty()) error = OneLine(PQerrorMessage(connection_));
            return TSqlStep::Failed;
        }
    }
    ++row_;
    return row_ < PQntuples(result_) ? TSqlStep::Row : TSqlStep::Done;
}

int TPostgresStatement::Columns() const
{
    return result_ != nullptr ? PQnfields(result_) : 0;
}

std::string TPostgresStatement::ColumnName(int column) const
{
    const char* name = result_ != nullptr ? PQfname(result_, column) : nullptr;
    return name != nullptr ? name : "";
}

// A numeric is Integer only when its text is whole and fits in 64 bits: "12" is Integer, while
// "12.5" and a 20-digit sum are Real. A bool is Integer, read by Int as 1 or 0.
TSqlType TPostgresStatement::Type(int column) const
{
    if (PQgetisnull(result_, row_, column)) return TSqlType::Null;
    switch (PQftype(result_, column)) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return TSqlType::Integer;
    case kFloat4:
    case kFloat8: return TSqlType::Real;
    case kNumeric: return WholeNumber(Text(column)) ? TSqlType::Integer : TSqlType::Real;
    default: return TSqlType::Text;
    }
}

// Any text that is not a whole 64-bit number reads as 0, for example a numeric "2.5".
int64_t TPostgresStatement::Int(int column) const
{
    const std::string_view text = Text(column);
    if (PQftype(result_, column) == kBool) return text == "t" ? 1 : 0;
    return WholeNumber(text).value_or(0);
}

double TPostgresStatement::Real(int column) const
{
    return std::strtod(PQgetvalue(result_, row_, column), nullptr);
}

std::string_view TPostgresStatement::Text(int column) const
{
    return std::string_view(PQgetvalue(result_, row_, column), static_cast<std::size_t>(PQgetlength(result_, row_, column)));
}

// PQcmdTuples gives an empty text for commands that report no count, which yields 0 here.
int64_t TPostgresStatement::Changes() const
{
    return result_ != nullptr ? WholeNumber(PQcmdTuples(result_)).value_or(0) : 0;
}

// A numeric with a decimal point is never reported as an overflow, only a whole one beyond the
// 64-bit range.
bool TPostgresStatement::Overflows(int column) const
{
    if (PQgetisnull(result_, row_, column) || PQftype(result_, column) != kNumeric) return false;
    // A sum of bigints comes back as numeric: whole, but maybe too large for 64 bits.
    const std::string_view text = Text(column);
    return text.find('.') == std::string_view::npos && !WholeNumber(text);
}

void TPostgresStatement::Reset()
{
    row_ = -1;
}

// The connection is closed only when this session owns it.
TPostgresSession::~TPostgresSession()
{
    if (owned_) PQfinish(connection_);
}

const TSqlDialect& TPostgresSession::Dialect() const
{
    // Every session returns this one shared dialect.
    static const TPostgresDialect dialect;
    return dialect;
}

// Only checks the connection's status; the SQL reaches the server when the statement's first Step
// runs.
std::unique_ptr<TSqlStatement> TPostgresSession::Prepare(std::string_view sql, std::string& error)
{
    if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
        error = connection_ != nullptr ? OneLine(PQerrorMessage(connection_)) : "not connected";
        return nullptr;
    }
    return std::make_unique<TPostgresStatement>(connection_, PostgresParameters(sql));
}

// Runs the text without parameters through PQexec. An empty query counts as success, and the
// result is cleared on both paths.
bool TPostgresSession::Execute(std::string_view sql, std::string& error)
{
    PGresult* result = PQexec(connection_, std::string(sql).c_str());
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
    if (!ok) {
        error = OneLine(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
        if (error.empty()) error = OneLine(PQerrorMessage(connection_));
    }
    PQclear(result);
    return ok;
}
