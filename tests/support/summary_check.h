// Compares the daily summaries of a traffic database with sums computed straight from ov_traffic.
//
// The checks take any connection with Scalar(statement) (a TRawConnection on an SQLite file, a
// TBackendDatabase on either backend); postgres says which SQL it speaks.
#pragma once

#include "storage/summaries/summary_layouts.h"

#include <string>

struct TSummaryCheckSql {
    std::string RowId = "rowid";
    std::string TextDate = "typeof(u_date) = 'text'";
    std::string TextDateOf(const std::string& alias) const
    {
        std::string text = TextDate;
        for (std::size_t at = 0; (at = text.find("u_date", at)) != std::string::npos; at += alias.size() + 7) text.insert(at, alias + ".");
        return text;
    }
};

// The key columns of a summary as ov_traffic's expressions, comma-separated, each column of
// `alias` (when given): the summaries' u_hour is the first two characters of u_firsttime, or
// 'none' where it is null.
inline std::string TrafficKeysOf(const std::string& keys, const std::string& alias = "")
{
    const std::string prefix = alias.empty() ? "" : alias + ".";
    std::string sources;
    for (std::size_t start = 0; start < keys.size();) {
        std::size_t end = keys.find(',', start);
        if (end == std::string::npos) end = keys.size();
        std::string key = keys.substr(start, end - start);
        key.erase(0, key.find_first_not_of(' '));
        sources += (sources.empty() ? "" : ", ") + (key == "u_hour" ? "coalesce(substr(" + prefix + "u_firsttime, 1, 2), 'none')" : prefix + key);
        start = end + 1;
    }
    return sources;
}

inline TSummaryCheckSql SummaryCheckSql(bool postgres)
{
    if (postgres) return {"u_rowid", "u_date is not null"};
    return {};
}

// "" when every week or month summed in the layout's span table holds exactly the sums of the
// ov_traffic rows of its days up to the watermark. Spans holding a listed day are left out, as the
// views leave them out; a span listed as too large to sum must hold no rows.
template <typename TConnection>
std::string SpanDifferences(TConnection& raw, const TSummaryLayout& layout, const std::string& covered, const TSummaryCheckSql& sql = {})
{
    const std::string table = std::string(layout.Name) + "_span";
    const std::string mine = " u_table = '" + std::string(layout.Name) + "'";
    const std::string usable = "(select u_date, u_last from " + std::string(kSummarySpanListTable) + " as l where" + mine +
                               " and u_ok = 1 and not exists (select 1 from ov_sum_stale as s where s.u_date between l.u_date "
                               "and l.u_last))";
    const std::string keys = std::string("u_dir, ") + layout.Keys;
    // A per-user table sums only the directions in which its first columns are the user.
    const std::string kept = *layout.Directions == '\0' ? std::string() : std::string(" and t.u_dir in (") + layout.Directions + ")";
    const std::string prefixed = TrafficKeysOf(keys, "t");
    const std::string expected = "select p.u_date, p.u_last, " + prefixed + ", sum(t.u_sendlen), sum(t.u_sendpacket) from " + usable +
                                 " as p join ov_traffic as t on t.u_date between p.u_date and p.u_last where t." + sql.RowId + " <= " + covered +
                                 " and " + sql.TextDateOf("t") + kept + " group by p.u_date, p.u_last, " + prefixed;
    const std::string actual = "select u_date, u_last, " + keys + ", u_sendlen, u_sendpacket from " + table +
                               " where u_with_inout = 0 and (u_date, u_last) in " + usable;
    // The rows of one mode: 'out' and 'in' each summed with 'inout'.
    const std::string modes = "(select 'out' as u_mode, 'out' as u_part union all select 'out', 'inout' union all select 'in', 'in' "
                              "union all select 'in', 'inout')";
    const std::string prefixedKeys = prefixed.substr(prefixed.find(',') + 2);
    const std::string expectedModes = "select p.u_date, p.u_last, m.u_mode, " + prefixedKeys + ", sum(t.u_sendlen), sum(t.u_sendpacket) from " +
                                      usable + " as p join ov_traffic as t on t.u_date between p.u_date and p.u_last join " + modes +
                                      " as m on t.u_dir = m.u_part where t." + sql.RowId + " <= " + covered +
                                      " and " + sql.TextDateOf("t") + kept + " group by p.u_date, p.u_last, m.u_mode, " + prefixedKeys;
    const std::string actualModes = "select u_date, u_last, u_dir, " + std::string(layout.Keys) + ", u_sendlen, u_sendpacket from " + table +
                                    " where u_with_inout = 1 and (u_date, u_last) in " + usable;
    const std::string missing = raw.Scalar("select count(*) from (" + expected + " except " + actual + ") as d");
    const std::string extra = raw.Scalar("select count(*) from (" + actual + " except " + expected + ") as d");
    const std::string missingModes = raw.Scalar("select count(*) from (" + expectedModes + " except " + actualModes + ") as d");
    const std::string extraModes = raw.Scalar("select count(*) from (" + actualModes + " except " + expectedModes + ") as d");
    const std::string tooLarge = raw.Scalar("select count(*) from " + table + " where (u_date, u_last) in (select u_date, u_last from " +
                                            kSummarySpanListTable + " where" + mine + " and u_ok = 0)");
    const std::string unlisted = raw.Scalar("select count(*) from " + table + " where (u_date, u_last) not in (select u_date, u_last from " +
                                            kSummarySpanListTable + " where" + mine + ")");
    if (missing == "0" && extra == "0" && missingModes == "0" && extraModes == "0" && tooLarge == "0" && unlisted == "0") return "";
    return table + ": " + missing + " missing, " + extra + " extra, " + missingModes + " missing and " + extraModes +
           " extra of one mode, " + tooLarge + " in spans too large, " + unlisted + " in spans not listed\n";
}

// "" when every summary table holds exactly the sums of the ov_traffic rows up to the watermark
// (on the days not listed as stale), else one line per table that differs.
template <typename TConnection>
std::string SummaryDifferences(TConnection& raw, const TSummaryCheckSql& sql = {})
{
    const std::string covered = raw.Scalar("select u_covered from ov_sum_state");
    if (covered.empty()) return "no summary state";
    std::string differences;
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        const std::string columns = std::string("u_date, u_dir, ") + layout.Keys;
        const std::string sources = TrafficKeysOf(columns);
        const std::string directions =
            *layout.Directions == '\0' ? std::string() : std::string(" and u_dir in (") + layout.Directions + ")";
        // Days listed as stale are read from ov_traffic and so left out on both sides.
        const std::string listed = " u_date not in (select u_date from ov_sum_stale)";
        const std::string expected = "select " + sources + ", sum(u_sendlen), sum(u_sendpacket) from ov_traffic where " + sql.RowId +
                                     " <= " + covered + " and " + sql.TextDate + " and" + listed + directions + " group by " + sources;
        const std::string actual = "select " + columns + ", u_sendlen, u_sendpacket from " + layout.Name + " where" + listed;
        const std::string missing = raw.Scalar("select count(*) from (" + expected + " except " + actual + ") as d");
        const std::string extra = raw.Scalar("select count(*) from (" + actual + " except " + expected + ") as d");
        if (missing != "0" || extra != "0")
            differences += std::string(layout.Name) + ": " + missing + " missing, " + extra + " extra\n";
        differences += SpanDifferences(raw, layout, covered, sql);
    }
    return differences;
}

// "" when the summaries hold exactly every row of ov_traffic: as above, with the watermark on its
// last row.
template <typename TConnection>
std::string CompleteSummaryDifferences(TConnection& raw, const TSummaryCheckSql& sql = {})
{
    const std::string covered = raw.Scalar("select u_covered from ov_sum_state");
    const std::string last = raw.Scalar("select coalesce(max(" + sql.RowId + "), 0) from ov_traffic");
    const std::string behind = covered == last ? "" : "the watermark is " + covered + ", the last row " + last + "\n";
    return behind + SummaryDifferences(raw, sql);
}
