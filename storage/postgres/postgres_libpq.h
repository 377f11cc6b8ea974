// libpq's calls as the PostgreSQL engine's files use them: statements with text parameters, their results, transactions.
#pragma once

#include "storage/postgres/postgres_session.h"

#include <libpq-fe.h>

#include <charconv>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace postgres {

struct TResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using TResult = std::unique_ptr<PGresult, TResultDeleter>;

// Runs a statement with text parameters; null with the server's words in error when it fails.
inline TResult Run(PGconn* connection, const char* statement, std::string& error, std::vector<std::string> parameters = {})
{
    std::vector<const char*> values;
    for (const std::string& parameter : parameters) values.push_back(parameter.c_str());
    TResult result(PQexecParams(connection, statement, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    error = OneLine(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection));
    if (error.empty()) error = OneLine(PQerrorMessage(connection));
    return nullptr;
}

inline bool Execute(PGconn* connection, const char* statement, std::string& error, std::vector<std::string> parameters = {})
{
    return Run(connection, statement, error, std::move(parameters)) != nullptr;
}

inline std::string Text(const TResult& result, int row, int column)
{
    return PQgetvalue(result.get(), row, column);
}

// A count the server gave as decimal text; 0 when it is none.
inline int64_t Number(std::string_view text)
{
    int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() ? value : 0;
}

// A PostgreSQL array literal of texts: every element quoted, '"' and '\\' escaped.
inline std::string ArrayLiteral(std::span<const std::string> elements)
{
    std::string literal = "{";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        literal += i == 0 ? "\"" : ",\"";
        for (const char c : elements[i]) {
            if (c == '"' || c == '\\') literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}

template <typename TBody>
bool InTransaction(PGconn* connection, std::string& error, TBody&& body)
{
    if (!Execute(connection, "begin", error)) return false;
    if (body() && Execute(connection, "commit", error)) return true;
    // A failure may have ended the transaction already.
    std::string ignored;
    Execute(connection, "rollback", ignored);
    return false;
}

} // namespace postgres
