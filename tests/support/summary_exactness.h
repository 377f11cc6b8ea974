// Checks a file's daily summaries against ov_traffic itself, in plain SQL on a raw connection.
#pragma once

#include "common/traffic_summaries.h"
#include "support/raw_connection.h"

#include <string>
#include <utility>

// Empty when every summary table holds exactly the sums of the ov_traffic rows up to the
// watermark, grouped as the table groups them (compared both ways), and, unless upToWatermark,
// the watermark stands on the last row of ov_traffic. Else what differs, with an example row.
inline std::string SummaryMismatch(TRawConnection& raw, bool upToWatermark = false)
{
    std::string problems;
    const std::string covered = raw.Scalar(std::string("select u_covered from ") + kSummaryStateTable);
    const std::string last = raw.Scalar("select ifnull(max(rowid), 0) from ov_traffic");
    if (!upToWatermark && covered != last) problems += "the watermark is " + covered + ", the last row " + last + "\n";
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        const std::string columns = std::string("u_date, u_dir, ") + layout.Keys;
        std::string where = " where rowid <= (select u_covered from " + std::string(kSummaryStateTable) + ")";
        if (*layout.Directions != '\0') where += std::string(" and u_dir in (") + layout.Directions + ")";
        const std::string direct =
            "select " + columns + ", sum(u_sendlen), sum(u_sendpacket) from ov_traffic" + where + " group by " + columns;
        const std::string stored = "select " + columns + ", u_sendlen, u_sendpacket from " + layout.Name;
        const std::pair<const char*, std::string> differences[] = {{"missing from ", direct + " except " + stored},
                                                                   {"wrong or extra in ", stored + " except " + direct}};
        for (const auto& [what, statement] : differences) {
            const TTextRows rows = raw.Rows(statement);
            if (rows.empty()) continue;
            std::string example;
            for (const std::string& value : rows.front()) example += (example.empty() ? "" : ", ") + value;
            problems += std::to_string(rows.size()) + " rows " + what + layout.Name + ", e.g. (" + example + ")\n";
        }
    }
    return problems;
}
