// Compares the daily summaries of a traffic database with sums computed straight from ov_traffic.
#pragma once

#include "support/raw_connection.h"
#include "common/traffic_summaries.h"

#include <string>

// "" when every summary table holds exactly the sums of the ov_traffic rows up to the watermark
// (on the days not listed as stale), else one line per table that differs.
inline std::string SummaryDifferences(TRawConnection& raw)
{
    const std::string covered = raw.Scalar("select u_covered from ov_sum_state");
    if (covered.empty()) return "no summary state";
    std::string differences;
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        const std::string columns = std::string("u_date, u_dir, ") + layout.Keys;
        const std::string directions =
            *layout.Directions == '\0' ? std::string() : std::string(" and u_dir in (") + layout.Directions + ")";
        // Days listed as stale are read from ov_traffic and so left out on both sides.
        const std::string listed = " u_date not in (select u_date from ov_sum_stale)";
        const std::string expected = "select " + columns + ", sum(u_sendlen), sum(u_sendpacket) from ov_traffic where rowid <= " +
                                     covered + " and typeof(u_date) = 'text' and" + listed + directions + " group by " + columns;
        const std::string actual = "select " + columns + ", u_sendlen, u_sendpacket from " + layout.Name + " where" + listed;
        const std::string missing = raw.Scalar("select count(*) from (" + expected + " except " + actual + ")");
        const std::string extra = raw.Scalar("select count(*) from (" + actual + " except " + expected + ")");
        if (missing != "0" || extra != "0")
            differences += std::string(layout.Name) + ": " + missing + " missing, " + extra + " extra\n";
    }
    return differences;
}

// "" when the summaries hold exactly every row of ov_traffic: as above, with the watermark on its
// last row.
inline std::string CompleteSummaryDifferences(TRawConnection& raw)
{
    const std::string covered = raw.Scalar("select u_covered from ov_sum_state");
    const std::string last = raw.Scalar("select ifnull(max(rowid), 0) from ov_traffic");
    const std::string behind = covered == last ? "" : "the watermark is " + covered + ", the last row " + last + "\n";
    return behind + SummaryDifferences(raw);
}
