// The overview's queries: a range's totals beside the range before it, traffic over time, the top fives.
#pragma once

#include "viewer/query/statistics_query.h"
#include "viewer/query/traffic_dates.h"

#include <optional>

// Whether a series lists the hours of one day or the days of a range.
enum class TSeriesUnit { Day, Hour };
// Hours for a range of one day, days for anything longer.
TSeriesUnit SeriesUnitOf(const QString& start, const QString& end);

// The range of as many days as start..end (both included) that ends the day before start.
TDateRange PreviousRange(const QDate& start, const QDate& end);

// One row of sums (sendlen, sendpacket) over the range in the mode; 0 when nothing was kept.
class TRangeTotalQuery final : public TTrafficViewQuery {
public:
    TRangeTotalQuery(QString start, QString end, TTrafficMode mode) : start_(std::move(start)), end_(std::move(end)), mode_(mode) {}
    TTrafficView View() const override;
    std::vector<TStatisticsColumn> Columns() const override;

private:
    QString start_;
    QString end_;
    TTrafficMode mode_;
};

// Traffic over time in one mode, of everyone or of one user: a row per day of the range
// ("yyyy/mm/dd") or per hour of its first day ("00" to "23") under the field item, every day or
// hour listed, zero where nothing was kept, in time order.
class TTrafficSeriesQuery : public TTrafficViewQuery {
public:
    TTrafficSeriesQuery(QString start, QString end, TTrafficMode mode, TSeriesUnit unit, std::optional<TViewUser> user = {})
        : start_(std::move(start)), end_(std::move(end)), mode_(mode), unit_(unit), user_(std::move(user))
    {
    }
    TTrafficView View() const override;
    std::vector<TStatisticsColumn> Columns() const override;
    std::string CompleteRows(TStatisticsTable& table, TTrafficStore& database) const override;

    static inline const QString kItemField = QStringLiteral("item");

private:
    QString start_;
    QString end_;
    TTrafficMode mode_;
    TSeriesUnit unit_;
    std::optional<TViewUser> user_;
};

// What the overview shows for a range: the mode chooses the top fives' side; the totals and the
// series have both.
struct TOverviewRequest {
    QString Start;
    QString End;
    TTrafficMode Mode = TTrafficMode::Send;
};

// The whole overview as one table, a row per thing shown, its kind in the field part:
//   total     the range (item "start~end"): sent, received, their packets, and the change of
//             sent and received against the previous range in percent (none when it had nothing)
//   previous  the range before it, of the same length: sent, received, their packets
//   day/hour  one per day of the range (item "yyyy/mm/dd") or per hour of a one-day range
//             (item "00" to "23"): sent, received, their packets
//   user, service, dest
//             the first five of Top User, Top Service and Top Dest in the mode, largest first:
//             item the address (service: protocol number/port), mac its hardware address, name
//             as the grids show it (host name; service: "TCP https"), the volume and packets under
//             sent or received by the mode
class TOverviewQuery final : public TStatisticsQuery {
public:
    explicit TOverviewQuery(TOverviewRequest request) : request_(std::move(request)) {}
    const TOverviewRequest& Request() const { return request_; }

    TQueryResult Read(TTrafficStore& database) const override;
    std::vector<TStatisticsColumn> Columns() const override;

    static constexpr int kTopCount = 5;

    static inline const QString kPartField = QStringLiteral("part");
    static inline const QString kItemField = QStringLiteral("item");
    static inline const QString kMacField = QStringLiteral("mac");
    static inline const QString kNameField = QStringLiteral("name");
    static inline const QString kSentField = QStringLiteral("sent");
    static inline const QString kReceivedField = QStringLiteral("received");
    static inline const QString kSentPacketsField = QStringLiteral("sent_packets");
    static inline const QString kReceivedPacketsField = QStringLiteral("received_packets");
    static inline const QString kSentChangeField = QStringLiteral("sent_change");
    static inline const QString kReceivedChangeField = QStringLiteral("received_change");

    static inline const QString kTotalPart = QStringLiteral("total");
    static inline const QString kPreviousPart = QStringLiteral("previous");
    static inline const QString kDayPart = QStringLiteral("day");
    static inline const QString kHourPart = QStringLiteral("hour");
    static inline const QString kUserPart = QStringLiteral("user");
    static inline const QString kServicePart = QStringLiteral("service");
    static inline const QString kDestPart = QStringLiteral("dest");

    // The change from `before` to `now` in percent, two decimals; none when before is 0.
    static std::optional<double> Change(int64_t before, int64_t now);

private:
    TOverviewRequest request_;
};
