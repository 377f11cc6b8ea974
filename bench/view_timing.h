// What the viewer benchmarks time of a view (run, calculate, fill the grid) and the statements they hand the sqlite3 shell.
#pragma once

#include "storage/traffic_store.h"
#include "viewer/query/statistics_model.h"
#include "viewer/query/statistics_query.h"

#include "storage/sqlite/sqlite_session.h"
#include "storage/views/view_sql.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// A statement for the shell: every ?N replaced by its bound value as a literal, texts quoted,
// so that the shell compares the same values the bound statement does.
inline std::string WithValues(const TBoundSql& statement)
{
    std::string result;
    const std::string& sql = statement.Sql;
    for (std::size_t at = 0; at < sql.size();) {
        std::size_t digits = at + 1;
        while (sql[at] == '?' && digits < sql.size() && std::isdigit(static_cast<unsigned char>(sql[digits]))) ++digits;
        if (digits == at + 1) {
            result += sql[at++];
            continue;
        }
        const std::size_t index = std::stoul(sql.substr(at + 1, digits - at - 1)) - 1;
        const auto& value = statement.Values.at(index);
        if (const auto* text = std::get_if<std::string>(&value)) {
            result += '\'';
            for (const char c : *text) result += c == '\'' ? std::string("''") : std::string(1, c);
            result += '\'';
        } else {
            result += std::to_string(std::get<int64_t>(value));
        }
        at = digits;
    }
    return result;
}

// The view's plain statement on ov_traffic, values written in.
inline std::string PlainStatement(const TTrafficView& view)
{
    return WithValues(CompileView(view, TSqliteDialect()));
}

// Statements run one after the other by one shell.
inline std::string Script(const std::vector<std::string>& statements)
{
    std::string script;
    for (const std::string& statement : statements) script += statement + ";\n";
    return script;
}

// A query's plain statements on ov_traffic for the shell.
inline std::string ShellStatement(const TTrafficViewQuery& query)
{
    return Script({PlainStatement(query.View())});
}

// What a window does with a query: run it (statement and calculated fields) and fill its grid's
// model. Returns the rows shown; a failure is printed.
inline std::size_t RunAndFill(TTrafficStore& database, const TStatisticsQuery& query, TStatisticsModel& model)
{
    TStatisticsResult result = query.Run(database);
    if (!result.Ok) std::printf("  query failed: %s\n", result.Error.c_str());
    const std::size_t rows = result.Table.RowCount();
    model.SetTable(std::move(result.Table));
    return rows;
}

} // namespace bench
