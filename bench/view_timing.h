// What the viewer benchmarks time of a view (run, calculate, fill the grid) and the statements they hand the sqlite3 shell.
#pragma once

#include "storage/traffic_store.h"
#include "viewer/query/statistics_model.h"
#include "viewer/query/statistics_query.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// A statement for the shell: every :name replaced by its bound value as a literal, texts quoted,
// so that the shell compares the same values the bound statement does.
inline QString WithValues(const QString& statement, const std::vector<TQueryParameter>& parameters)
{
    QHash<QString, QString> literals;
    for (const TQueryParameter& parameter : parameters) {
        const bool text = parameter.Value.typeId() == QMetaType::QString;
        QString literal = parameter.Value.toString();
        if (text) literal = QLatin1Char('\'') + literal.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        literals.insert(parameter.Name, literal);
    }
    static const QRegularExpression name(QStringLiteral(":[A-Za-z_][A-Za-z0-9_]*"));
    QString result;
    qsizetype done = 0;
    for (auto match = name.globalMatch(statement); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        result += statement.mid(done, found.capturedStart() - done);
        result += literals.value(found.captured(), found.captured());
        done = found.capturedEnd();
    }
    return result + statement.mid(done);
}

// Statements run one after the other by one shell.
inline std::string Script(const std::vector<QString>& statements)
{
    QString script;
    for (const QString& statement : statements) script += statement + QStringLiteral(";\n");
    return script.toStdString();
}

// A query's own statement (on ov_traffic) for the shell.
inline std::string ShellStatement(const TStatisticsQuery& query)
{
    return Script({WithValues(query.Statement(), query.Parameters())});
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
