// The user daily window's queries: every user's traffic on one day, and one user's day hour by hour.
#pragma once

#include "viewer/query/statistics_query.h"

#include <QDateTime>

// Every local user's traffic on one day, largest first: in send mode the sending side of the
// "out" and "inout" rows, in receive mode the receiving side of the "in" and "inout" rows, both
// shown as u_localip and u_lmac, with the registered host name.
class TUserDayQuery final : public TTrafficViewQuery {
public:
    TUserDayQuery(QString date, TTrafficMode mode) : date_(std::move(date)), mode_(mode) {}

    TTrafficView View() const override;
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;

private:
    QString date_;
    TTrafficMode mode_;
};

// One user's day hour by hour: one row per hour from "00" to the last hour, zero where there
// was no traffic. The last hour is 23, or the current hour of `now` when the day is today.
// The rows hold the hour label (firsttime), the bytes (csendlen) and the short volume text of
// the hour table (hourvolume). A user without traffic that day has no rows at all.
class TUserHoursQuery final : public TTrafficViewQuery {
public:
    TUserHoursQuery(QString date, QString ip, QString mac, TTrafficMode mode,
                    QDateTime now = QDateTime::currentDateTime())
        : date_(std::move(date)), ip_(std::move(ip)), mac_(std::move(mac)), mode_(mode), now_(std::move(now))
    {
    }

    TTrafficView View() const override;
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;
    std::string CompleteRows(TStatisticsTable& table, TTrafficStore& database) const override;

    // 23, or the hour of `now` when `date` ("yyyy/mm/dd") is the day of `now`.
    static int LastHour(const QString& date, const QDateTime& now);
    // "00" to "23".
    static QString HourLabel(int hour);

    static inline const QString kHourField = QStringLiteral("firsttime");
    static inline const QString kHourVolumeField = QStringLiteral("hourvolume");

private:
    QString date_;
    QString ip_;
    QString mac_;
    TTrafficMode mode_;
    QDateTime now_;
};
