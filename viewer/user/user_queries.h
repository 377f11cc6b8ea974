// Every user's traffic over an interval (QueryUsers) and the interval's volume by protocol class.
#pragma once

#include "viewer/shell/statistics_query.h"

// A text cut to at most maxBytes bytes of UTF-8, never inside a character: the grids' name
// fields hold 20 bytes.
QString CutToBytes(const QString& text, int maxBytes);

// The date interval ("yyyy/mm/dd", both days included) and the side of the traffic.
struct TUsersRequest {
    QString Start;
    QString End;
    TTrafficMode Mode = TTrafficMode::Send;
};

// QueryUsers: one row per local user (address and hardware address), largest volume first.
// Send mode sums the "out" and "inout" rows the user sent; receive mode sums the "in" and
// "inout" rows the user received, the receiving side shown under the sending side's names.
// The computer name is looked up with the address and hardware address the row shows.
class TUsersQuery final : public TStatisticsQuery {
public:
    explicit TUsersQuery(TUsersRequest request) : request_(std::move(request)) {}
    QString Statement() const override;
    std::vector<TQueryParameter> Parameters() const override;
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;

private:
    TUsersRequest request_;
};

// typeDataSet: the interval's volume per protocol number, over every row whatever its
// direction (so the same in both modes), each row labelled TCP, UDP, ICMP or OTHER in proto.
// The pie sums the rows that share a label.
class TProtocolShareQuery final : public TStatisticsQuery {
public:
    TProtocolShareQuery(QString start, QString end) : start_(std::move(start)), end_(std::move(end)) {}
    QString Statement() const override;
    std::vector<TQueryParameter> Parameters() const override;
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;

    static inline const QString kLabelField = QStringLiteral("proto");

private:
    QString start_;
    QString end_;
};

// The class label of a protocol number's text: "TCP" (6), "UDP" (17), "ICMP" (1), else "OTHER".
QString ProtocolClass(const QString& protocol);
