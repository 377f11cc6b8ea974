// The weeks and months summed whole: which are listed, which a step sums next, and which a view reads.
#pragma once

#include "storage/sql/sql_session.h"
#include "storage/summaries/summary_layouts.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A week or month as ov_sum_spans lists it for one table.
struct TListedSpan {
    TSummarySpan Span;
    bool Ok = true;   // summed; false when its totals leave 64 bits and it holds no rows
};

struct TSpanOfTable {
    TSummarySpan Span;
    const TSummaryLayout* Layout = nullptr;
};

// Drops summed spans (first and last day) with their sums, of every table or only one, inside the
// caller's write transaction.
bool DropSpans(TSqlSession& session, const std::set<std::pair<std::string, std::string>>& spans, std::string& error,
               const TSummaryLayout* only = nullptr);
// Drops the summed spans that hold any of the days: their days are about to change.
bool DropSpansHolding(TSqlSession& session, const std::set<std::string>& days, std::string& error);
// The table's listed spans that hold any of the days.
std::optional<std::vector<TListedSpan>> SpansHolding(TSqlSession& session, const TSummaryLayout& layout,
                                                     const std::set<std::string>& days, std::string& error);
// Lists a table's span as summed (ok) or as too large to sum.
bool ListSpan(TSqlSession& session, const TSummarySpan& span, const TSummaryLayout& layout, bool ok, std::string& error);

// The next week or month a table has to sum (all its days complete, none listed), or the month so
// far, or the year so far; nothing inside when none is left.
std::optional<std::optional<TSpanOfTable>> FindNextSpan(TSqlSession& session, std::string& error);
// Sums one table's span from the daily sums of its days (a year so far from its months where
// each is summed), in the caller's write transaction. A span whose totals leave 64 bits is
// listed as one the views read day by day.
bool SumSpan(TSqlSession& session, const TSpanOfTable& span, std::string& error);
// After a table's month, or month so far, is summed: its shorter months so far before it go; after
// a year so far, its shorter years so far.
bool DropShorterSpans(TSqlSession& session, const TSpanOfTable& month, std::string& error);

// The table's summed spans that cover most of the days from first to last (compared as texts, as
// the views compare u_date): years so far first, then months, then weeks in what they leave, none
// with a listed day.
std::optional<TSummarySpans> SpansWithin(TSqlSession& session, TSummaryTable table, const std::string& first,
                                         const std::string& last, std::string& error);
