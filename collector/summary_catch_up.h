// What one pass of bringing the daily summaries up to date is worth saying, step by step.
#pragma once

#include "collector/notice.h"
#include "storage/traffic_store.h"

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// "2026/11/14 (45%)": the day the watermark reached and how far through the table it is.
std::string SummaryProgressText(const TSummaryProgress& progress);

// What a step is worth saying, by kind: a command that shows its own progress and end says only
// the notices.
struct TSummaryLines {
    std::vector<TNotice> Notices;   // a failure, or that the summaries are built again
    TNotice Progress;               // how far a long build got, now and then; else empty
    TNotice Done;                   // the end of a long build; else empty

    std::vector<TNotice> All() const;
};

// Follows the steps of AddToSummaries (at most one pass at a time: the steps from the first one
// until the summaries are complete) and gives the lines for a log. A catch-up of the minutes
// written since the last pass says nothing; a long build says how far it got every tenth of the
// table or every lineEvery, whichever comes first, and one line when it is done (none when another
// collector of the database takes them over). A failure is
// said once for each different text until the summaries are complete again, so a lock or a
// full disk that lasts does not fill the log.
class TSummaryCatchUp {
public:
    using Clock = std::chrono::steady_clock;

    explicit TSummaryCatchUp(std::chrono::milliseconds lineEvery = std::chrono::seconds(10));

    TSummaryLines Step(const TSummaryProgress& progress, Clock::time_point now);

private:
    std::chrono::milliseconds lineEvery_;
    bool inPass_ = false;
    bool said_ = false;              // a line of this pass was said: its end is said too
    Clock::time_point started_{};
    Clock::time_point lastLine_{};
    int lastTenth_ = 0;
    int64_t rowsAdded_ = 0;          // since the pass began
    std::set<std::string> errorsSaid_;
};
