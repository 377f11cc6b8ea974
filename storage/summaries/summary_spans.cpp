// The weeks and months summed whole: which are listed, which a step sums next, and which a view reads.
#include "storage/summaries/summary_spans.h"

#include "storage/sql/sql_dialect.h"
#include "storage/summaries/summary_calendar.h"

#include <algorithm>
#include <map>

namespace chrono = std::chrono;

bool DropSpans(TSqlSession& session, const std::set<std::pair<std::string, std::string>>& spans, std::string& error,
               const TSummaryLayout* only)
{
    if (spans.empty()) return true;
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        if (only != nullptr && only != &layout) continue;
        const std::unique_ptr<TSqlStatement> remove =
            session.Prepare("delete from " + SpanTableOf(layout) + " where u_date = ?1 and u_last = ?2", error);
        const std::unique_ptr<TSqlStatement> unlist = remove ? session.Prepare(
            std::string("delete from ") + kSummarySpanListTable + " where u_date = ?1 and u_last = ?2 and u_table = ?3", error) : nullptr;
        if (!unlist) return false;
        for (const auto& [first, last] : spans) {
            for (TSqlStatement* statement : {remove.get(), unlist.get()}) {
                statement->BindText(1, first);
                statement->BindText(2, last);
                if (statement == unlist.get()) statement->BindText(3, layout.Name);
                if (!statement->Run(error)) return false;
            }
        }
    }
    return true;
}

bool DropSpansHolding(TSqlSession& session, const std::set<std::string>& days, std::string& error)
{
    if (days.empty()) return true;
    const std::unique_ptr<TSqlStatement> find = session.Prepare(
        std::string("select u_date, u_last from ") + kSummarySpanListTable + " where u_date <= ?1 and u_last >= ?1", error);
    if (!find) return false;
    std::set<std::pair<std::string, std::string>> spans;
    for (const std::string& day : days) {
        find->BindText(1, day);
        while (true) {
            const TSqlStep step = find->Step(error);
            if (step == TSqlStep::Done) break;
            if (step == TSqlStep::Failed) return false;
            spans.emplace(find->Text(0), find->Text(1));
        }
        find->Reset();
    }
    return DropSpans(session, spans, error);
}

std::optional<std::vector<TListedSpan>> SpansHolding(TSqlSession& session, const TSummaryLayout& layout,
                                                     const std::set<std::string>& days, std::string& error)
{
    const std::unique_ptr<TSqlStatement> find = session.Prepare(
        std::string("select u_date, u_last, u_ok from ") + kSummarySpanListTable + " where u_table = ?1 and u_date <= ?2 and u_last >= ?2",
        error);
    if (!find) return std::nullopt;
    std::map<std::pair<std::string, std::string>, bool> found;
    for (const std::string& day : days) {
        find->BindText(1, layout.Name);
        find->BindText(2, day);
        while (true) {
            const TSqlStep step = find->Step(error);
            if (step == TSqlStep::Done) break;
            if (step == TSqlStep::Failed) return std::nullopt;
            found.emplace(std::make_pair(std::string(find->Text(0)), std::string(find->Text(1))), find->Int(2) == 1);
        }
        find->Reset();
    }
    std::vector<TListedSpan> spans;
    for (const auto& [span, ok] : found) spans.push_back({{span.first, span.second}, ok});
    return spans;
}

bool ListSpan(TSqlSession& session, const TSummarySpan& span, const TSummaryLayout& layout, bool ok, std::string& error)
{
    const std::unique_ptr<TSqlStatement> list = session.Prepare(
        std::string("insert into ") + kSummarySpanListTable + " (u_date, u_last, u_table, u_ok) values (?1, ?2, ?3, ?4)", error);
    if (!list) return false;
    list->BindText(1, span.First);
    list->BindText(2, span.Last);
    list->BindText(3, layout.Name);
    list->BindInt(4, ok ? 1 : 0);
    return list->Run(error);
}

namespace {

// Whether ov_sum_stale lists a day from first to last.
std::optional<bool> ListsDayWithin(TSqlSession& session, const TSummarySpan& span, std::string& error)
{
    const std::unique_ptr<TSqlStatement> listed = session.Prepare(
        std::string("select exists (select 1 from ") + kSummaryStaleTable + " where u_date between ?1 and ?2)", error);
    if (!listed) return std::nullopt;
    listed->BindText(1, span.First);
    listed->BindText(2, span.Last);
    if (listed->Step(error) != TSqlStep::Row) return std::nullopt;
    return listed->Int(0) != 0;
}

// Whether a table's span is summed (well or too large).
std::optional<bool> Listed(TSqlSession& session, const TSummarySpan& span, const TSummaryLayout& layout, std::string& error)
{
    const std::unique_ptr<TSqlStatement> summed = session.Prepare(
        std::string("select count(*) from ") + kSummarySpanListTable + " where u_date = ?1 and u_last = ?2 and u_table = ?3", error);
    if (!summed) return std::nullopt;
    summed->BindText(1, span.First);
    summed->BindText(2, span.Last);
    summed->BindText(3, layout.Name);
    if (summed->Step(error) != TSqlStep::Row) return std::nullopt;
    return summed->Int(0) != 0;
}

// The first table that has not summed the span yet.
std::optional<std::optional<TSpanOfTable>> FirstTableWithout(TSqlSession& session, const TSummarySpan& span, std::string& error)
{
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        if (!TableSumsSpan(layout, span)) continue;
        const std::optional<bool> summed = Listed(session, span, layout, error);
        if (!summed) return std::nullopt;
        if (!*summed) return std::optional<TSpanOfTable>(TSpanOfTable{span, &layout});
    }
    return std::optional<TSpanOfTable>();
}

// The first week or month a table has not summed yet whose days all come before `before` (the
// newest day, which may still grow) and none of them listed; nothing when none is left.
std::optional<std::optional<TSpanOfTable>> NextSpan(TSqlSession& session, const std::string& before, std::string& error)
{
    const std::unique_ptr<TSqlStatement> nextDay =
        session.Prepare("select min(u_date) from ov_sum_local where u_date > ?1 and u_date < ?2", error);
    if (!nextDay) return std::nullopt;
    std::string after;
    while (true) {
        nextDay->BindText(1, after);
        nextDay->BindText(2, before);
        if (nextDay->Step(error) != TSqlStep::Row) return std::nullopt;
        if (nextDay->Type(0) == TSqlType::Null) return std::optional<TSpanOfTable>();
        const std::string day(nextDay->Text(0));
        nextDay->Reset();
        after = day;
        const std::optional<chrono::sys_days> parsed = ParseDay(day);
        if (!parsed) continue;   // a day in no other form than text is read day by day
        const std::array<TSummarySpan, 2> spans = SpansOf(*parsed);
        for (const TSummarySpan& span : spans) {
            if (span.Last >= before) continue;
            const std::optional<std::optional<TSpanOfTable>> missing = FirstTableWithout(session, span, error);
            if (!missing) return std::nullopt;
            if (!*missing) continue;
            const std::optional<bool> listed = ListsDayWithin(session, span, error);
            if (!listed) return std::nullopt;
            if (!*listed) return missing;
        }
        // The days up to the end of the sooner span share both spans with this one.
        after = std::max(day, std::min(spans[0].Last, spans[1].Last));
    }
}

// The month so far, when it is to be summed: not summed yet and none of its days listed.
std::optional<std::optional<TSpanOfTable>> MonthSoFar(TSqlSession& session, const std::string& newest, std::string& error)
{
    const std::optional<TSummarySpan> soFar = MonthSoFarOf(newest);
    if (!soFar) return std::optional<TSpanOfTable>();
    const std::optional<std::optional<TSpanOfTable>> missing = FirstTableWithout(session, *soFar, error);
    if (!missing || !*missing) return missing;
    const std::optional<bool> listed = ListsDayWithin(session, *soFar, error);
    if (!listed) return std::nullopt;
    return *listed ? std::optional<TSpanOfTable>() : missing;
}

// The year before the newest day's and its year so far, when one is to be summed: not summed yet,
// holding summed days, and none of its days listed.
std::optional<std::optional<TSpanOfTable>> YearSoFar(TSqlSession& session, const std::string& newest, std::string& error)
{
    const std::unique_ptr<TSqlStatement> holdsDays =
        session.Prepare("select exists (select 1 from ov_sum_local where u_date between ?1 and ?2)", error);
    if (!holdsDays) return std::nullopt;
    for (const TSummarySpan& year : YearSpansOf(newest)) {
        const std::optional<std::optional<TSpanOfTable>> missing = FirstTableWithout(session, year, error);
        if (!missing) return std::nullopt;
        if (!*missing) continue;
        holdsDays->BindText(1, year.First);
        holdsDays->BindText(2, year.Last);
        if (holdsDays->Step(error) != TSqlStep::Row) return std::nullopt;
        const bool empty = holdsDays->Int(0) == 0;
        holdsDays->Reset();
        if (empty) continue;
        const std::optional<bool> listed = ListsDayWithin(session, year, error);
        if (!listed) return std::nullopt;
        if (!*listed) return missing;
    }
    return std::optional<TSpanOfTable>();
}

// Whether every month of a year so far that holds summed days is summed whole for the table (and
// fits), and no day text sorts between two months ("2026/02/29"), so that the year can be summed
// from the months' rows instead of every day's.
std::optional<bool> MonthsSummed(TSqlSession& session, const TSpanOfTable& year, std::string& error)
{
    const std::string table = year.Layout->Name;
    const std::unique_ptr<TSqlStatement> holdsDays =
        session.Prepare("select exists (select 1 from " + table + " where u_date between ?1 and ?2)", error);
    const std::unique_ptr<TSqlStatement> between =
        holdsDays ? session.Prepare("select exists (select 1 from " + table + " where u_date > ?1 and u_date < ?2)", error) : nullptr;
    const std::unique_ptr<TSqlStatement> summed = between ? session.Prepare(
        std::string("select count(*) from ") + kSummarySpanListTable + " where u_date = ?1 and u_last = ?2 and u_table = ?3 and u_ok = 1",
        error) : nullptr;
    if (!summed) return std::nullopt;
    const std::vector<TSummarySpan> months = MonthsOf(year.Span);
    for (std::size_t i = 1; i < months.size(); ++i) {
        between->BindText(1, months[i - 1].Last);
        between->BindText(2, months[i].First);
        if (between->Step(error) != TSqlStep::Row) return std::nullopt;
        const bool found = between->Int(0) != 0;
        between->Reset();
        if (found) return false;
    }
    for (const TSummarySpan& month : months) {
        for (TSqlStatement* statement : {holdsDays.get(), summed.get()}) {
            statement->BindText(1, month.First);
            statement->BindText(2, month.Last);
        }
        summed->BindText(3, year.Layout->Name);
        if (holdsDays->Step(error) != TSqlStep::Row || summed->Step(error) != TSqlStep::Row) return std::nullopt;
        const bool missing = holdsDays->Int(0) != 0 && summed->Int(0) == 0;
        holdsDays->Reset();
        summed->Reset();
        if (missing) return false;
    }
    return true;
}

// A span's days for an insert that names them twice, ?1 and ?2 in its select list and ?3 and ?4 in
// its condition: PostgreSQL deduces one type for a parameter, and the select list's (text) is not
// the column's.
void BindSpanDays(TSqlStatement& insert, const TSummarySpan& span)
{
    for (int at : {1, 3}) {
        insert.BindText(at, span.First);
        insert.BindText(at + 1, span.Last);
    }
}

// Runs a span's insert inside a savepoint, since on PostgreSQL a failed statement would end the
// transaction, and lists the span: summed, or too large when its totals leave 64 bits (one
// statement, so such a span keeps no rows).
bool InsertSpan(TSqlSession& session, TSqlStatement& insert, const TSpanOfTable& span, std::string& error)
{
    if (!session.Execute("SAVEPOINT summed_span", error)) return false;
    bool fits = insert.Run(error);
    if (!fits && !session.Dialect().IsOverflow(error)) return false;
    error.clear();
    if (!session.Execute(fits ? "RELEASE SAVEPOINT summed_span" : "ROLLBACK TO SAVEPOINT summed_span", error)) return false;
    if (!fits && !session.Execute("RELEASE SAVEPOINT summed_span", error)) return false;
    return ListSpan(session, span.Span, *span.Layout, fits, error);
}

// A year so far summed from the rows of its months, both kinds (u_with_inout) at once: the sums of
// each kind add up month by month.
bool SumYearFromMonths(TSqlSession& session, const TSpanOfTable& year, std::string& error)
{
    const TSummaryLayout& layout = *year.Layout;
    const std::string keys = layout.Keys;
    const std::vector<TSummarySpan> months = MonthsOf(year.Span);
    std::string whichMonths;
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (i > 0) whichMonths += " or ";
        whichMonths += "(u_date = ?" + std::to_string(5 + 2 * i) + " and u_last = ?" + std::to_string(6 + 2 * i) + ")";
    }
    const std::unique_ptr<TSqlStatement> insert = session.Prepare(
        "insert into " + SpanTableOf(layout) + " (u_date, u_last, u_with_inout, u_dir, " + keys +
            ", u_sendlen, u_sendpacket) select ?1, ?2, u_with_inout, u_dir, " + keys + ", sum(u_sendlen), sum(u_sendpacket) from " +
            SpanTableOf(layout) + " where u_date between ?3 and ?4 and (" + whichMonths + ") group by u_with_inout, u_dir, " + keys,
        error);
    if (!insert) return false;
    BindSpanDays(*insert, year.Span);
    for (std::size_t i = 0; i < months.size(); ++i) {
        insert->BindText(static_cast<int>(5 + 2 * i), months[i].First);
        insert->BindText(static_cast<int>(6 + 2 * i), months[i].Last);
    }
    return InsertSpan(session, *insert, year, error);
}

} // namespace

// The newest day summed may still grow, so every day before it is taken as complete, and of the
// spans holding the newest day only the month so far is summed. (Rows that come for a summed day
// later are added to its spans by the step that sums them.)
std::optional<std::optional<TSpanOfTable>> FindNextSpan(TSqlSession& session, std::string& error)
{
    const std::unique_ptr<TSqlStatement> day = session.Prepare("select max(u_date) from ov_sum_local", error);
    if (!day || day->Step(error) != TSqlStep::Row) return std::nullopt;
    if (day->Type(0) != TSqlType::Text) return std::optional<TSpanOfTable>();
    const std::string newest(day->Text(0));
    day->Reset();
    std::optional<std::optional<TSpanOfTable>> next = NextSpan(session, newest, error);
    if (next && !*next) next = MonthSoFar(session, newest, error);
    if (next && !*next) next = YearSoFar(session, newest, error);
    return next;
}

bool DropShorterSpans(TSqlSession& session, const TSpanOfTable& month, std::string& error)
{
    const bool year = IsYearSpan(month.Span);
    if (!year && !IsMonthSpan(month.Span)) return true;
    const std::unique_ptr<TSqlStatement> shorter = session.Prepare(
        std::string("select u_last from ") + kSummarySpanListTable + " where u_date = ?1 and u_last < ?2 and u_table = ?3", error);
    if (!shorter) return false;
    shorter->BindText(1, month.Span.First);
    shorter->BindText(2, month.Span.Last);
    shorter->BindText(3, month.Layout->Name);
    std::set<std::pair<std::string, std::string>> dropped;
    while (true) {
        const TSqlStep step = shorter->Step(error);
        if (step == TSqlStep::Done) break;
        if (step == TSqlStep::Failed) return false;
        const TSummarySpan earlier{month.Span.First, std::string(shorter->Text(0))};
        // The month's first week stays, and a year's months.
        if (year ? IsYearSpan(earlier) : IsMonthSpan(earlier)) dropped.emplace(earlier.First, earlier.Last);
    }
    return DropSpans(session, dropped, error, month.Layout);
}

bool SumSpan(TSqlSession& session, const TSpanOfTable& span, std::string& error)
{
    if (IsYearSpan(span.Span)) {
        const std::optional<bool> fromMonths = MonthsSummed(session, span, error);
        if (!fromMonths) return false;
        if (*fromMonths) return SumYearFromMonths(session, span, error);
    }
    const TSummaryLayout& layout = *span.Layout;
    const std::string keys = layout.Keys;
    // The days' rows are read once, grouped per direction, and each mode is summed from those
    // groups: a per-user table is read through its day index, one look into the table per row.
    const auto withInout = [&](const char* direction) {
        return std::string(" union all select ?1, ?2, 1, '") + direction + "', " + keys + ", sum(l), sum(p) from m where u_dir in ('" +
               direction + "', 'inout') group by " + keys;
    };
    const std::unique_ptr<TSqlStatement> insert = session.Prepare(
        "with m as materialized (select u_dir, " + keys + ", sum(u_sendlen) as l, sum(u_sendpacket) as p from " + layout.Name +
            " where u_date between ?3 and ?4 group by u_dir, " + keys + ") insert into " + SpanTableOf(layout) + " (u_date, u_last, u_with_inout, u_dir, " +
            keys + ", u_sendlen, u_sendpacket) select ?1, ?2, 0, u_dir, " + keys + ", l, p from m" + withInout("out") + withInout("in"),
        error);
    if (!insert) return false;
    BindSpanDays(*insert, span.Span);
    return InsertSpan(session, *insert, span, error);
}

std::optional<TSummarySpans> SpansWithin(TSqlSession& session, TSummaryTable table, const std::string& first, const std::string& last,
                                         std::string& error)
{
    TSummarySpans chosen{first, last, {}};
    // Only ranges of days in the stored form: the bounds are written into the statement.
    if (!ParseDay(first) || !ParseDay(last) || last < first) return chosen;
    const std::unique_ptr<TSqlStatement> listed =
        session.Prepare(std::string("select u_date from ") + kSummaryStaleTable + " where u_date between ?1 and ?2", error);
    const std::unique_ptr<TSqlStatement> summed = listed ? session.Prepare(
        std::string("select u_date, u_last from ") + kSummarySpanListTable + " where u_ok = 1 and u_date >= ?1 and u_date <= ?2 and u_last <= ?2 and u_table = ?3",
        error) : nullptr;
    if (!summed) return std::nullopt;
    std::vector<std::string> listedDays;
    std::vector<TSummarySpan> candidates;
    summed->BindText(3, SummaryLayout(table).Name);
    for (TSqlStatement* statement : {listed.get(), summed.get()}) {
        statement->BindText(1, first);
        statement->BindText(2, last);
        while (true) {
            const TSqlStep step = statement->Step(error);
            if (step == TSqlStep::Done) break;
            if (step == TSqlStep::Failed) return std::nullopt;
            if (statement == listed.get())
                listedDays.emplace_back(statement->Text(0));
            else
                candidates.push_back({std::string(statement->Text(0)), std::string(statement->Text(1))});
        }
    }
    // Longest first: the years so far, the months, then the weeks in the days they leave.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TSummarySpan& a, const TSummarySpan& b) { return SpanDays(a) > SpanDays(b); });
    for (const TSummarySpan& span : candidates) {
        const bool holdsListed = std::any_of(listedDays.begin(), listedDays.end(),
                                             [&](const std::string& day) { return span.First <= day && day <= span.Last; });
        const bool overlaps = std::any_of(chosen.Spans.begin(), chosen.Spans.end(), [&](const TSummarySpan& taken) {
            return span.First <= taken.Last && taken.First <= span.Last;
        });
        if (!holdsListed && !overlaps) chosen.Spans.push_back(span);
    }
    std::sort(chosen.Spans.begin(), chosen.Spans.end(), [](const TSummarySpan& a, const TSummarySpan& b) { return a.First < b.First; });
    return chosen;
}
