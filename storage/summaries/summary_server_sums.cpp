// A catch-up step summed by the server: the rows never leave it, and it groups them itself.
#include "storage/summaries/summary_server_sums.h"

#include "storage/sql/sql_dialect.h"
#include "storage/summaries/summary_builder.h"
#include "storage/summaries/summary_layouts.h"
#include "storage/summaries/summary_spans.h"

#include <set>
#include <vector>

namespace {

// The step's rows, read from ov_traffic once into a table of the session's own (emptied when the
// transaction ends) that every grouping below reads whole: rows of days not listed, with a date.
constexpr const char* kStepTable = "ov_sum_step";

bool ReadStepRows(TSqlSession& session, int64_t from, int64_t to, std::string& error)
{
    const std::unique_ptr<TSqlStatement> exists = session.Prepare(std::string("select to_regclass('pg_temp.") + kStepTable + "') is null", error);
    if (!exists || exists->Step(error) != TSqlStep::Row) return false;
    const bool missing = exists->Int(0) != 0;
    exists->Reset();
    // Made from ov_traffic's own columns, so that the keys group with the same types and collation.
    if (missing && !session.Execute(std::string("create temporary table ") + kStepTable + " on commit delete rows as select " +
                                        SummaryReadColumns() + " from ov_traffic limit 0",
                                    error))
        return false;
    const std::string rowId = session.Dialect().RowId();
    const std::unique_ptr<TSqlStatement> read = session.Prepare(
        std::string("insert into ") + kStepTable + " select " + SummaryReadColumns() + " from ov_traffic as t where t." + rowId +
            " > ?1 and t." + rowId + " <= ?2 and t.u_date is not null and not exists (select 1 from " + kSummaryStaleTable +
            " as s where s.u_date = t.u_date)",
        error);
    if (!read) return false;
    read->BindInt(1, from);
    read->BindInt(2, to);
    return read->Run(error);
}

// The step's rows a table keeps: those of its directions.
std::string StepRows(const TSummaryLayout& layout)
{
    std::string rows = std::string(" from ") + kStepTable + " where true";
    if (*layout.Directions != '\0') rows += std::string(" and u_dir in (") + layout.Directions + ")";
    return rows;
}

// Adds to what the table holds; no check of the total: past 64 bits the statement fails.
std::string AddOnConflict(const std::string& table, const std::string& key)
{
    const auto add = [&](const char* column) {
        const std::string mine = table + "." + column, theirs = std::string("excluded.") + column;
        return std::string(column) + " = coalesce(" + mine + " + " + theirs + ", " + mine + ", " + theirs + ")";
    };
    return " on conflict (" + key + ") do update set " + add("u_sendlen") + ", " + add("u_sendpacket");
}

bool SumIntoDays(TSqlSession& session, const TSummaryLayout& layout, std::string& error)
{
    const std::string columns = Join(GroupColumnsOf(layout));
    return session.Execute(std::string("insert into ") + layout.Name + " (" + columns + ", u_sendlen, u_sendpacket) select " + columns +
                               ", sum(u_sendlen), sum(u_sendpacket)" + StepRows(layout) + " group by " + columns +
                               AddOnConflict(layout.Name, PrimaryKeyOf(layout)),
                           error);
}

// A span takes each group as a row of its direction and as a row of each mode it belongs to
// ('out' or 'in', 'inout' to both), as summing the span whole does: the step's rows of its days
// grouped once, and the modes from those groups.
bool SumIntoSpan(TSqlSession& session, const TSummaryLayout& layout, const TSummarySpan& span, std::string& error)
{
    const std::string keys = layout.Keys;
    const auto mode = [&](const char* direction) {
        return std::string(" union all select ?1, ?2, 1, '") + direction + "', " + keys + ", sum(l), sum(p) from g where u_dir in ('" +
               direction + "', 'inout') group by " + keys;
    };
    const std::string table = SpanTableOf(layout);
    const std::unique_ptr<TSqlStatement> insert = session.Prepare(
        "with g as (select u_dir, " + keys + ", sum(u_sendlen) as l, sum(u_sendpacket) as p" + StepRows(layout) +
            " and u_date between ?1 and ?2 group by u_dir, " + keys + ") insert into " + table + " (u_date, u_last, u_with_inout, u_dir, " +
            keys + ", u_sendlen, u_sendpacket) select ?1, ?2, 0, u_dir, " + keys + ", l, p from g" + mode("out") + mode("in") +
            AddOnConflict(table, SpanPrimaryKeyOf(layout)),
        error);
    if (!insert) return false;
    insert->BindText(1, span.First);
    insert->BindText(2, span.Last);
    return insert->Run(error);
}

} // namespace

std::optional<int64_t> SumRangeInServer(TSqlSession& session, int64_t from, int64_t to, std::string& error)
{
    // The days of the step: the spans that hold them take its rows, and those holding a listed
    // day go, as they would with the rows summed in memory.
    const std::string rowId = session.Dialect().RowId();
    const std::unique_ptr<TSqlStatement> days = session.Prepare(
        std::string("select t.u_date, count(*), exists (select 1 from ") + kSummaryStaleTable +
            " as s where s.u_date = t.u_date) from ov_traffic as t where t." + rowId + " > ?1 and t." + rowId + " <= ?2 group by t.u_date",
        error);
    if (!days) return std::nullopt;
    days->BindInt(1, from);
    days->BindInt(2, to);
    int64_t rows = 0;
    std::set<std::string> summed, listed;
    while (true) {
        const TSqlStep step = days->Step(error);
        if (step == TSqlStep::Done) break;
        if (step == TSqlStep::Failed) return std::nullopt;
        rows += days->Int(1);
        if (days->Type(0) != TSqlType::Text) continue;
        (days->Int(2) != 0 ? listed : summed).emplace(days->Text(0));
    }
    days->Reset();
    if (!ReadStepRows(session, from, to, error)) return std::nullopt;
    for (const TSummaryLayout& layout : kSummaryLayouts)
        if (!SumIntoDays(session, layout, error)) return std::nullopt;
    if (!DropSpansHolding(session, listed, error)) return std::nullopt;
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        const std::optional<std::vector<TListedSpan>> spans = SpansHolding(session, layout, summed, error);
        if (!spans) return std::nullopt;
        for (const TListedSpan& span : *spans) {
            const bool written = span.Ok ? SumIntoSpan(session, layout, span.Span, error)
                                         : DropSpans(session, {{span.Span.First, span.Span.Last}}, error, &layout);
            if (!written) return std::nullopt;
        }
    }
    return rows;
}
