// The log lines of bringing the daily summaries up to date.
#include "collector/summary_catch_up.h"

#include <cmath>
#include <cstdio>

namespace {

// The tenth of the table the build has reached, floored: 45.7% gives 4. Step says a progress line
// each time this number grows past the one last said.
int TenthOf(const TSummaryProgress& progress)
{
    return static_cast<int>(std::floor(progress.Percent() / 10.0));
}

// Elapsed time in seconds with one decimal, for the closing line: 12.34 s gives "12.3".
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
    // Without a day the text is only the percentage, such as "(99%)" for 99.9.
    return (progress.Day.empty() ? std::string() : progress.Day + " ") + "(" + percent + ")";
}

// Notices come first, then the progress line, then the closing line; an empty progress or closing
// line is left out.
std::vector<TNotice> TSummaryLines::All() const
{
    std::vector<TNotice> lines = Notices;
    if (!Progress.Empty()) lines.push_back(Progress);
    if (!Done.Empty()) lines.push_back(Done);
    return lines;
}

TSummaryCatchUp::TSummaryCatchUp(std::chrono::milliseconds lineEvery) : lineEvery_(lineEvery) {}

TSummaryLines TSummaryCatchUp::Step(const TSummaryProgress& progress, Clock::time_point now)
{
    TSummaryLines lines;
    // A failed step returns before the pass state is touched, so it neither starts a pass nor adds
    // rows. Only the first step with each error text gives a line.
    if (!progress.Ok) {
        if (errorsSaid_.insert(progress.Error).second) {
            //: %1 is the database's own English text, which says what failed: in English the line is that text alone.
            lines.Notices.push_back(TNotice(QT_TRANSLATE_NOOP("TNotice", "每日摘要：%1"), "%1").Arg(progress.Error));
        }
        return lines;
    }
    // The first successful step starts the pass timer and the row count. A rebuild keeps both, but
    // resets the tenth and the line clock, because the percentage falls back near zero. Without
    // that reset, no tenth line would come until the old tenth was passed again.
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
        lines.Notices.push_back(TNotice(QT_TRANSLATE_NOOP("TNotice", "每日摘要與流量表不再相符，從流量表的第一列重新建立"),
                                        "Summaries rebuilt: they no longer matched the traffic table, so they are built again "
                                        "from its first row"));
        said_ = true;
    }
    if (progress.DaysListed > 0) {
        lines.Notices.push_back(TNotice(QT_TRANSLATE_NOOP("TNotice", "資料庫的結構有了變更，變更時流量表的觸發程序可能未生效：%1 天的每日摘要重新加總"),
                                        "The database's schema changed, and a change may have passed the traffic table's "
                                        "triggers by: the summaries of %1 days are summed again")
                                    .Arg(progress.DaysListed));
        said_ = true;
    }
    if (progress.DayDiffered) {
        lines.Notices.push_back(TNotice(QT_TRANSLATE_NOOP("TNotice", "%1 的每日摘要與流量表不符（變更時觸發程序未生效），重新加總"),
                                        "The summaries of %1 differed from its traffic (changed with the triggers off); "
                                        "that day is summed again")
                                    .Arg(progress.DayVerified));
        said_ = true;
    }
    // Rows are counted on quiet steps too, so the closing line counts every row of the pass.
    rowsAdded_ += progress.RowsAdded;
    if (!progress.DaySummedAgain.empty()) {
        lines.Notices.push_back(TNotice(QT_TRANSLATE_NOOP("TNotice", "%1 的每日摘要已重新加總：另一個程式變更了當天的流量"),
                                        "Summaries of %1 summed again: another program had changed that day's traffic")
                                    .Arg(progress.DaySummedAgain));
        said_ = true;
    }
    // The closing line is said only when this pass said something earlier, so a short catch-up
    // stays silent. Clearing errorsSaid_ lets an error that comes back in a later pass be said
    // again.
    if (progress.Complete()) {
        // Another collector keeping them says nothing of how far they are.
        if (said_ && !progress.Elsewhere)
            lines.Done = TNotice(QT_TRANSLATE_NOOP("TNotice", "每日摘要已是最新：%2 秒內加入 %1 列"),
                                 "Summaries up to date: %1 rows added in %2 s")
                             .Arg(rowsAdded_)
                             .Arg(Seconds(now - started_));
        inPass_ = false;
        said_ = false;
        errorsSaid_.clear();
        return lines;
    }
    // Once every row is summed the next steps only sum days again or weeks and months: the line
    // that ends the pass says the rest.
    if (progress.Covered < progress.Last && (TenthOf(progress) > lastTenth_ || now - lastLine_ >= lineEvery_)) {
        lines.Progress = TNotice(QT_TRANSLATE_NOOP("TNotice", "每日摘要已建立到 %1"), "Summaries built up to %1")
                             .Arg(SummaryProgressText(progress));
        // For example, with 4 as the last tenth, a step at 52% gives tenth 5, which says a line
        // and stores 5.
        lastTenth_ = TenthOf(progress);
        lastLine_ = now;
        said_ = true;
    }
    return lines;
}
