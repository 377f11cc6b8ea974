// A view's statement in an engine's SQL: on ov_traffic, or on the summary table (and its spans)
// that answers it, with ov_traffic's rows for what the sums do not hold.
#include "storage/views/view_sql.h"

#include "storage/sql/sql_dialect.h"

namespace {

class TBuilder {
public:
    explicit TBuilder(TBoundSql& bound) : bound_(bound) {}

    // The placeholder of a new value.
    std::string Value(std::variant<std::string, int64_t> value)
    {
        bound_.Values.push_back(std::move(value));
        return "?" + std::to_string(bound_.Values.size());
    }

private:
    TBoundSql& bound_;
};

// What the hour is taken from: u_firsttime in ov_traffic; u_hour in the summaries (each of their
// arms that reads ov_traffic names its hour so), null again where it stands for none.
std::string HourColumn(const TViewSource& source)
{
    return source.Layout != nullptr ? std::string("nullif(a.u_hour, '") + kNoHour + "')" : "a.u_firsttime";
}

std::string KeyExpression(TViewField field, const TTrafficView& view, const TViewSource& source)
{
    if (field == TViewField::Hour) return "substr(" + HourColumn(source) + ", 1, 2)";
    return std::string("a.") + ColumnOf(field, view.Mode);
}

// Characters, as both engines' substr counts them, of UTF-8 text.
std::size_t Characters(const std::string& text)
{
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string Conditions(const TTrafficView& view, const TViewSource& source, TBuilder& values)
{
    std::string where;
    const auto add = [&](const std::string& condition) { where += (where.empty() ? " where " : " and ") + condition; };
    if (view.LanOnly) add("a.u_dir = 'inout'");
    else if (view.Mode) add(*view.Mode == TTrafficMode::Send ? "(a.u_dir = 'out' or a.u_dir = 'inout')" : "(a.u_dir = 'in' or a.u_dir = 'inout')");
    add("a.u_date between " + values.Value(view.First) + " and " + values.Value(view.Last));
    if (view.User) {
        add(KeyExpression(TViewField::UserIp, view, source) + " = " + values.Value(view.User->Ip));
        add(KeyExpression(TViewField::UserMac, view, source) + " = " + values.Value(view.User->Mac));
    }
    if (view.Hour)
        add("substr(" + HourColumn(source) + ", 1, " + std::to_string(Characters(*view.Hour)) + ") = " + values.Value(*view.Hour));
    return where;
}

// The span rows that answer the view: those of its mode ('out' or 'in', each summed with
// 'inout'), which hold one row per key instead of two; else those of each direction.
std::string SpanRows(const TTrafficView& view, TBuilder& values)
{
    if (!view.Mode || view.LanOnly) return "u_with_inout = 0";
    return "u_with_inout = 1 and u_dir = " + values.Value(std::string(*view.Mode == TTrafficMode::Send ? "out" : "in"));
}

// The sums' arms with spans: the spans from the span table, the days around them from the daily
// table, each stretch of days an arm of its own so that each reads one range of the key. A
// stretch before the first span or after the last that holds no day is left out. The view's own
// date range reaches every arm, and SQLite, which has no statistics to tell the bounds apart, may
// take its wider bounds for a stretch's index range and read the whole range once per arm: each
// arm's date is therefore selected through WithoutIndex, so that only the arm's own bounds (and
// the spans' keys) drive its search.
std::vector<std::string> ArmsWithSpans(const TTrafficView& view, const TSqlDialect& dialect, const TSummaryLayout& layout,
                                       const TSummarySpans& spans, const std::string& notListed, TBuilder& values)
{
    const std::string columns = dialect.WithoutIndex("u_date") + " as u_date, u_dir, " + layout.Keys + ", u_sendlen, u_sendpacket";
    const std::string rows = SpanRows(view, values);
    std::string picked;
    for (const TSummarySpan& span : spans.Spans) {
        if (!picked.empty()) picked += " or ";
        picked += "(u_date = " + values.Value(span.First) + " and u_last = " + values.Value(span.Last) + " and " + rows + ")";
    }
    std::vector<std::string> arms{"select " + columns + " from " + SpanTableOf(layout) + " where " + picked};
    const auto days = [&](const std::string& from, const std::string& to) {
        arms.push_back("select " + columns + " from " + layout.Name + " where " + from + " and " + to + notListed);
    };
    if (spans.First < spans.Spans.front().First)
        days("u_date >= " + values.Value(spans.First), "u_date < " + values.Value(spans.Spans.front().First));
    // Between two spans that follow on each other a day text may still sort ("2026/02/29").
    for (std::size_t i = 1; i < spans.Spans.size(); ++i)
        days("u_date > " + values.Value(spans.Spans[i - 1].Last), "u_date < " + values.Value(spans.Spans[i].First));
    if (spans.Spans.back().Last < spans.Last)
        days("u_date > " + values.Value(spans.Spans.back().Last), "u_date <= " + values.Value(spans.Last));
    return arms;
}

// The rows the view groups, as a table named a. The view's conditions reach every arm (both
// engines push them into a UNION ALL), so the sums are read by their key; a single arm is
// flattened into the view, which then groups in the key's order where the key allows. Past the
// watermark, WithoutIndex keeps the date index out of play: those rows are found by row id, a few
// minutes' worth at most. The listed days drive the last arm (kept the outer loop), each read
// through the date index.
std::string Source(const TTrafficView& view, const TSqlDialect& dialect, const TViewSource& source, TBuilder& values)
{
    if (source.Layout == nullptr) return "ov_traffic as a";
    const TSummaryLayout& layout = *source.Layout;
    const std::string keys = layout.Keys;
    const std::string notListed = std::string("u_date not in (select u_date from ") + kSummaryStaleTable + ")";
    std::vector<std::string> arms;
    if (source.Spans != nullptr && !source.Spans->Spans.empty()) {
        arms = ArmsWithSpans(view, dialect, layout, *source.Spans, source.ListedDays ? " and " + notListed : "", values);
    } else {
        arms.push_back("select u_date, u_dir, " + keys + ", u_sendlen, u_sendpacket from " + layout.Name +
                       (source.ListedDays ? " where " + notListed : ""));
    }
    const std::string covered = std::string("(select u_covered from ") + kSummaryStateTable + ")";
    if (source.RowsPast)
        arms.push_back("select " + dialect.WithoutIndex("u_date") + ", u_dir, " + KeySourcesOf(layout) + ", u_sendlen, u_sendpacket from ov_traffic where " +
                       dialect.RowId() + " > " + covered);
    if (source.ListedDays) {
        arms.push_back("select t.u_date, t.u_dir, " + KeySourcesOf(layout, "t") + ", t.u_sendlen, t.u_sendpacket from " + kSummaryStaleTable + " as s " +
                       dialect.OuterLoopJoin() + " ov_traffic as t on t.u_date = s.u_date where t." + dialect.RowId() + " <= " + covered);
    }
    std::string joined;
    for (const std::string& arm : arms) joined += (joined.empty() ? "" : " union all ") + arm;
    return "(" + joined + ") as a";
}

std::string Ordering(const TTrafficView& view, const TSqlDialect& dialect, const TViewSource& source)
{
    std::string order;
    const auto add = [&](const std::string& term) { order += (order.empty() ? " order by " : ", ") + term; };
    if (view.Order == TViewOrder::SumThenKeys && !view.Sums.empty() && !view.Keys.empty())
        add(dialect.Ordered(std::string("sum(a.") + (view.Sums.front().Measure == TViewMeasure::Bytes ? "u_sendlen" : "u_sendpacket") + ")", true));
    if (!view.Keys.empty())
        for (const TViewKey& key : view.Keys) add(dialect.Ordered(KeyExpression(key.Field, view, source), false));
    return order;
}

}

TBoundSql CompileView(const TTrafficView& view, const TSqlDialect& dialect, const TViewSource& source)
{
    TBoundSql bound;
    TBuilder values(bound);
    std::string selected, grouped;
    for (const TViewKey& key : view.Keys) {
        const std::string expression = KeyExpression(key.Field, view, source);
        selected += (selected.empty() ? "" : ", ") + expression + " as " + key.Name;
        grouped += (grouped.empty() ? "" : ", ") + expression;
    }
    const std::string from = " from " + Source(view, dialect, source, values);
    const std::string where = Conditions(view, source, values);
    const std::string groupBy = grouped.empty() ? "" : " group by " + grouped;
    if (view.CountGroups) {
        // Without keys every kept row makes one group, even none.
        if (grouped.empty()) {
            bound.Sql = "select 1 as counted";
            bound.Values.clear();
            return bound;
        }
        bound.Sql = "select count(*) as counted from (select " + selected + from + where + groupBy + ") as groups_counted";
        return bound;
    }
    for (const TViewSum& sum : view.Sums)
        selected += (selected.empty() ? "" : ", ") + std::string("sum(a.") +
                    (sum.Measure == TViewMeasure::Bytes ? "u_sendlen" : "u_sendpacket") + ") as " + sum.Name;
    bound.Sql = "select " + selected + from + where + groupBy + Ordering(view, dialect, source);
    if (view.Limit) bound.Sql += " limit " + values.Value(*view.Limit) + " offset " + values.Value(view.Offset);
    else if (view.Offset > 0) bound.Sql += std::string(" ") + dialect.NoLimit() + " offset " + values.Value(view.Offset);
    return bound;
}
