// The traffic of a date range per protocol number, labelled by protocol class, for the protocol pies.
#pragma once

#include "viewer/query/statistics_query.h"

// typeDataSet: the interval's volume per protocol number, over every row whatever its
// direction (so the same in both modes), each row labelled TCP, UDP, ICMP, ICMPV6 or OTHER in proto.
// The pie sums the rows that share a label.
class TProtocolShareQuery final : public TTrafficViewQuery {
public:
    TProtocolShareQuery(QString start, QString end) : start_(std::move(start)), end_(std::move(end)) {}
    TTrafficView View() const override;
    const QString& Start() const { return start_; }
    const QString& End() const { return end_; }
    std::vector<TStatisticsColumn> Columns() const override;
    QStringList CalculatedFields() const override;
    void CalcFields(TStatisticsRow& row, TQueryRun& run) const override;

    static inline const QString kLabelField = QStringLiteral("proto");

private:
    QString start_;
    QString end_;
};

// The class label of a protocol number's text: "TCP" (6), "UDP" (17), "ICMP" (1), "ICMPV6" (58),
// else "OTHER".
QString ProtocolClass(const QString& protocol);
