// The log lines of bringing the daily summaries up to date.
#include "collector/summary_catch_up.h"

#include <cmath>
#include <cstdio>

namespace {

int TenthOf(const TSummaryProgress& progress)
{
    return static_cast<int>(std::floor(progress.Percent() / 10.0));
}

std::string Seconds(std::chrono::steady_clock::duration elapsed)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(elapsed).count());
    return text;
}

} // namespace

std::string SummaryProgressText(const TSummaryProgress& progress)
{
    char percent[16];
    // Floored, so that 100% is only ever said of a complete table.
    std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(std::floor(progress.Percent())));
    return (progress.Day.empty() ? std::string() : progress.Day + " ") + "(" + percent + ")";
}

std::vector<std::string> TSummaryLines::All() const
{
    std::vector<std::string> lines = Notices;
    if (!Progress.empty()) lines.push_back(Progress);
    if (!Done.empty()) lines.push_back(Done);
    return lines;
}

TSummaryCatchUp::TSummaryCatchUp(std::chrono::milliseconds lineEvery) : lineEvery_(lineEvery) {}

TSummaryLines TSummaryCatchUp::Step(const TSummaryProgress& progress, Clock::time_point now)
{
    TSummaryLines lines;
    if (!progress.Ok) {
        if (errorsSaid_.insert(progress.Error).second) lines.Notices.push_back(progress.Error);
        return lines;
    }
    if (!inPass_ || progress.Rebuilt) {
        if (!inPass_) {
            started_ = now;
            rowsAdded_ = 0;
        }
        inPass_ = true;
        lastLine_ = now;
        lastTenth_ = TenthOf(progress);
    }
    if (progress.Rebuilt) {
        lines.Notices.push_back("Summaries rebuilt: they no longer matched the traffic table, so they are built again "
                        "from its first row");
        said_ = true;
    }
    rowsAdded_ += progress.RowsAdded;
    if (!progress.DaySummedAgain.empty()) {
        lines.Notices.push_back("Summaries of " + progress.DaySummedAgain +
                                " summed again: another program had changed that day's traffic");
        said_ = true;
    }
    if (progress.Complete()) {
        if (said_)
            lines.Done = "Summaries up to date: " + std::to_string(rowsAdded_) + " rows added in " +
                         Seconds(now - started_) + " s";
        inPass_ = false;
        said_ = false;
        errorsSaid_.clear();
        return lines;
    }
    // Once every row is summed the next steps only sum days again or weeks and months: the line
    // that ends the pass says the rest.
    if (progress.Covered < progress.Last && (TenthOf(progress) > lastTenth_ || now - lastLine_ >= lineEvery_)) {
        lines.Progress = "Summaries built up to " + SummaryProgressText(progress);
        lastTenth_ = TenthOf(progress);
        lastLine_ = now;
        said_ = true;
    }
    return lines;
}
