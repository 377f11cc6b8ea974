// A view's statement on ov_traffic read through a summary table instead, with the same rows.
#pragma once

#include "storage/summaries/summary_layouts.h"

#include <QString>

#include <optional>
#include <utility>

class TSqlDialect;

// A statement read through a summary table, or why it may not be.
struct TSummaryRewrite {
    std::optional<QString> Statement;
    QString Refusal;   // empty when Statement is set
};

// The statement with its ov_traffic replaced by the table's sums for the days they hold and by
// ov_traffic's own rows for the rest (rows past the watermark, listed days), in one statement and
// so from one snapshot of the database. Refused unless the statement reads ov_traffic exactly
// once, sums only u_sendlen and u_sendpacket with no other aggregate over its rows, uses no column
// the table lacks, restricts u_date, and asks only for directions the table keeps.
// Without listed days (a database no other writer touched, the usual case) or rows past the
// watermark (the collector has caught up), the parts that read them are left out: the same
// status must have found them absent in the statement's read transaction.
// With spans (from SpansWithin, for the values of the statement's SummaryDateParameters), those
// are read from the table's span sums and only the days around them from its daily sums.
struct TSummaryReading {
    bool ListedDays = true;                 // ov_sum_stale lists days
    bool RowsPast = true;                   // ov_traffic has rows past the watermark
    const TSummarySpans* Spans = nullptr;
};
TSummaryRewrite ReadThroughSummary(const QString& statement, TSummaryTable table, const TSqlDialect& dialect,
                                   const TSummaryReading& reading = {});

// The parameters of the statement's "u_date between :first and :last", when that is the only use
// of u_date where it reads ov_traffic: a statement that spans may answer.
std::optional<std::pair<QString, QString>> SummaryDateParameters(const QString& statement);
