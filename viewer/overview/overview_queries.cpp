// The overview's queries: a range's totals beside the range before it, traffic over time, the top fives.
#include "viewer/overview/overview_queries.h"

#include "viewer/rankings/top_queries.h"

#include <QCoreApplication>
#include <QHash>

#include <cmath>

namespace {

// Text not in kDateFormat gives an invalid QDate.
QDate ParsedDate(const QString& text)
{
    return QDate::fromString(text, kDateFormat);
}

// The sums of a one-row total: bytes and packets, 0 when the run failed or kept nothing.
struct TSums {
    int64_t Bytes = 0;
    int64_t Packets = 0;
};

// Only the first row is read, as a total has one; an empty table, from a failed run or a store
// with nothing kept, gives zeros, so the overview still shows 0 rather than stopping part-way.
TSums SumsOf(const TStatisticsTable& table)
{
    if (table.RowCount() == 0) return {};
    // Fields are read by name, so the order of the table's columns does not matter.
    return {table.Value(0, TStatisticsQuery::kVolumeField).toLongLong(), table.Value(0, TStatisticsQuery::kPacketField).toLongLong()};
}

}

TSeriesUnit SeriesUnitOf(const QString& start, const QString& end)
{
    // The texts are compared as given: the same day written alike gives hours, and any other pair
    // gives days.
    return start == end ? TSeriesUnit::Hour : TSeriesUnit::Day;
}

TDateRange PreviousRange(const QDate& start, const QDate& end)
{
    // The 10th to the 16th is 7 days, so the previous range is the 3rd to the 9th. An end before
    // the start gives a count of 0 or less, clamped to 1, so the previous range is then the single
    // day before the start.
    const qint64 days = std::max<qint64>(1, start.daysTo(end) + 1);
    return {start.addDays(-days), start.addDays(-1)};
}

// No key fields are set, unlike the series, which leaves the sums over the whole range as one row.
TTrafficView TRangeTotalQuery::View() const
{
    TTrafficView view;
    view.Sums = VolumeSums();
    view.Mode = mode_;
    view.First = ViewText(start_);
    view.Last = ViewText(end_);
    return view;
}

std::vector<TStatisticsColumn> TRangeTotalQuery::Columns() const
{
    return {VolumeColumn(16), PacketColumn(16)};
}

TTrafficView TTrafficSeriesQuery::View() const
{
    TTrafficView view;
    // The single key is the hour or the day, under the field item, so each row is one hour or one
    // day; ordering by keys returns them in time order before CompleteRows fills the gaps.
    view.Keys = {{unit_ == TSeriesUnit::Hour ? TViewField::Hour : TViewField::Day, kItemField.toStdString()}};
    view.Sums = VolumeSums();
    view.Mode = mode_;
    view.First = ViewText(start_);
    // The hours are those of the range's first day.
    view.Last = ViewText(unit_ == TSeriesUnit::Hour ? start_ : end_);
    // An empty user_ means everyone's traffic.
    view.User = user_;
    view.Order = TViewOrder::Keys;
    return view;
}

std::vector<TStatisticsColumn> TTrafficSeriesQuery::Columns() const
{
    // Only the first column's header changes with the unit; volume and packets are the same for
    // both.
    return {{kItemField, 10, unit_ == TSeriesUnit::Hour ? QCoreApplication::translate("OverviewQueries", "時段")
                                                        : QCoreApplication::translate("OverviewQueries", "日期")},
            VolumeColumn(16),
            PacketColumn(16)};
}

std::string TTrafficSeriesQuery::CompleteRows(TStatisticsTable& table, TTrafficStore& /*database*/) const
{
    // Every label the series must show: "00" to "23" for hours (the arg padding turns 7 into
    // "07"), or each date from first to last for days.
    QStringList labels;
    if (unit_ == TSeriesUnit::Hour) {
        for (int hour = 0; hour < 24; ++hour) labels << QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
    } else {
        const QDate first = ParsedDate(start_);
        const QDate last = ParsedDate(end_);
        // A range the parser let through is whole dates; one that is not lists only what was read.
        if (!first.isValid() || !last.isValid()) return {};
        // Both ends are included, so three days give three labels; a last day before the first
        // gives none, and the table ends up with no rows.
        for (QDate day = first; day <= last; day = day.addDays(1)) labels << DateText(day);
    }

    std::vector<QVariantList>& rows = table.Rows();
    // FieldIndex gives -1 when the statement returned no item field, the case handled below.
    const int itemField = table.FieldIndex(kItemField);
    QHash<QString, std::size_t> byLabel;
    // Rows are indexed by their label so each label finds its row; with two rows of one label,
    // insert keeps the later one.
    for (std::size_t i = 0; i < rows.size(); ++i) byLabel.insert(rows[i].value(itemField).toString(), i);

    // Every field gets a value: the fields the statement gave are known once it ran, and a range
    // with no traffic at all gave none, so the layout is made here then.
    if (itemField < 0) {
        table = TStatisticsTable({kItemField, QStringLiteral("sendlen"), QStringLiteral("sendpacket"), kVolumeField, kPacketField},
                                 {false, false, false, true, true}, Columns());
    }
    // The width is read after the table may have been replaced, so the zero rows match its layout.
    const int width = static_cast<int>(table.Fields().size());
    std::vector<QVariantList> listed;
    listed.reserve(static_cast<std::size_t>(labels.size()));
    // The output follows the labels, not the store's rows, so every day or hour appears once and
    // in time order; a stored row whose label is not among them is dropped.
    for (const QString& label : labels) {
        if (const auto found = byLabel.constFind(label); found != byLabel.constEnd()) {
            listed.push_back(std::move(rows[*found]));
            continue;
        }
        // Every field of a missing day or hour is 0, then the item is set to its label. A week
        // with traffic on two days gives seven rows, five of them zeros.
        QVariantList zero(width, QVariant(qlonglong{0}));
        zero[table.FieldIndex(kItemField)] = label;
        listed.push_back(std::move(zero));
    }
    table.Rows() = std::move(listed);
    // An empty string reports no error.
    return {};
}

std::optional<double> TOverviewQuery::Change(int64_t before, int64_t now)
{
    // A change against nothing has no percent: a previous total of 0 gives none, which Read turns
    // into an empty cell rather than an infinite value.
    if (before == 0) return std::nullopt;
    // The difference is taken in doubles, so it cannot overflow int64. Before 200 and now 250 give
    // 25; before 300 and now 100 give -66.666…, which times 100, rounded and divided by 100 is
    // -66.67.
    const double percent = (static_cast<double>(now) - static_cast<double>(before)) * 100.0 / static_cast<double>(before);
    return std::round(percent * 100.0) / 100.0;
}

// This order is the row layout of Read: part first and item second, which its add helper writes by
// position.
std::vector<TStatisticsColumn> TOverviewQuery::Columns() const
{
    return {{kPartField, 8, QCoreApplication::translate("OverviewQueries", "部分")},
            {kItemField, kAddressColumnWidth, QCoreApplication::translate("OverviewQueries", "項目")},
            {kMacField, 17, QStringLiteral("MAC")},
            {kNameField, 24, QCoreApplication::translate("OverviewQueries", "名稱")},
            {kSentField, 16, QCoreApplication::translate("OverviewQueries", "傳送流量"), TColumnFormat::Count},
            {kReceivedField, 16, QCoreApplication::translate("OverviewQueries", "接收流量"), TColumnFormat::Count},
            {kSentPacketsField, 12, QCoreApplication::translate("OverviewQueries", "傳送封包"), TColumnFormat::Count},
            {kReceivedPacketsField, 12, QCoreApplication::translate("OverviewQueries", "接收封包"), TColumnFormat::Count},
            {kSentChangeField, 10, QCoreApplication::translate("OverviewQueries", "傳送增減 %"), TColumnFormat::TwoDecimals},
            {kReceivedChangeField, 10, QCoreApplication::translate("OverviewQueries", "接收增減 %"), TColumnFormat::TwoDecimals}};
}

TQueryResult TOverviewQuery::Read(TTrafficStore& database) const
{
    TQueryResult result;
    // The result's columns are taken from Columns, so every field Read sets by name has a place in
    // the row.
    for (const TStatisticsColumn& column : Columns()) result.Columns << column.Field;
    const int width = static_cast<int>(result.Columns.size());
    // add appends a row of null cells holding the part and item and returns a reference to it;
    // each such reference is finished with before the next add.
    const auto add = [&](const QString& part, const QString& item) -> QVariantList& {
        QVariantList row(width);
        row[0] = part;
        row[1] = item;
        result.Rows.push_back(std::move(row));
        return result.Rows.back();
    };
    const auto set = [&](QVariantList& row, const QString& field, QVariant value) { row[result.Columns.indexOf(field)] = std::move(value); };
    // Every part runs on this one connection; the first failure is the overview's.
    std::string error;
    // The first failure's text is kept, later parts still run, and their empty tables give zeros
    // or no rows; any failure makes the whole result a failure with no rows.
    const auto run = [&](const TStatisticsQuery& query) {
        TStatisticsResult part = query.Run(database);
        if (!part.Ok && error.empty()) error = part.Error.empty() ? "the overview could not be read" : part.Error;
        return std::move(part.Table);
    };

    const QString& start = request_.Start;
    const QString& end = request_.End;
    // The previous range comes from the parsed dates and is written back as text in the same
    // format, for its queries and its item.
    const TDateRange before = PreviousRange(ParsedDate(start), ParsedDate(end));
    const QString beforeStart = DateText(before.Start);
    const QString beforeEnd = DateText(before.End);
    // Four separate totals: each mode over the range and over the range before it, whatever mode
    // was asked for.
    const TSums sent = SumsOf(run(TRangeTotalQuery(start, end, TTrafficMode::Send)));
    const TSums received = SumsOf(run(TRangeTotalQuery(start, end, TTrafficMode::Receive)));
    const TSums sentBefore = SumsOf(run(TRangeTotalQuery(beforeStart, beforeEnd, TTrafficMode::Send)));
    const TSums receivedBefore = SumsOf(run(TRangeTotalQuery(beforeStart, beforeEnd, TTrafficMode::Receive)));
    // No change becomes a null QVariant, so the change cells stay empty rather than showing 0.
    const auto changeValue = [](std::optional<double> change) { return change ? QVariant(*change) : QVariant(); };

    // Only the total row carries the changes; the previous row leaves both change fields null.
    QVariantList& total = add(kTotalPart, start + QLatin1Char('~') + end);
    set(total, kSentField, qlonglong{sent.Bytes});
    set(total, kReceivedField, qlonglong{received.Bytes});
    set(total, kSentPacketsField, qlonglong{sent.Packets});
    set(total, kReceivedPacketsField, qlonglong{received.Packets});
    set(total, kSentChangeField, changeValue(Change(sentBefore.Bytes, sent.Bytes)));
    set(total, kReceivedChangeField, changeValue(Change(receivedBefore.Bytes, received.Bytes)));
    QVariantList& previous = add(kPreviousPart, beforeStart + QLatin1Char('~') + beforeEnd);
    set(previous, kSentField, qlonglong{sentBefore.Bytes});
    set(previous, kReceivedField, qlonglong{receivedBefore.Bytes});
    set(previous, kSentPacketsField, qlonglong{sentBefore.Packets});
    set(previous, kReceivedPacketsField, qlonglong{receivedBefore.Packets});

    // Both series use one unit and CompleteRows lists every day or hour in each, so row i of one
    // pairs with row i of the other.
    const TSeriesUnit unit = SeriesUnitOf(start, end);
    const TStatisticsTable sentSeries = run(TTrafficSeriesQuery(start, end, TTrafficMode::Send, unit));
    const TStatisticsTable receivedSeries = run(TTrafficSeriesQuery(start, end, TTrafficMode::Receive, unit));
    // Both series list the same days or hours in the same order.
    for (std::size_t i = 0; i < sentSeries.RowCount() && i < receivedSeries.RowCount(); ++i) {
        QVariantList& row = add(unit == TSeriesUnit::Hour ? kHourPart : kDayPart, sentSeries.Value(i, TTrafficSeriesQuery::kItemField).toString());
        set(row, kSentField, sentSeries.Value(i, kVolumeField).toLongLong());
        set(row, kReceivedField, receivedSeries.Value(i, kVolumeField).toLongLong());
        set(row, kSentPacketsField, sentSeries.Value(i, kPacketField).toLongLong());
        set(row, kReceivedPacketsField, receivedSeries.Value(i, kPacketField).toLongLong());
    }

    // One request serves all three top queries: the first kTopCount of the range in the asked
    // mode.
    const TTopRequest top{start, end, kTopCount, request_.Mode};
    const bool sending = request_.Mode == TTrafficMode::Send;
    // One row per table row; describe fills item, mac and name, the volume and packets go to the
    // sent or received side by the mode, and the other side stays null.
    const auto addTop = [&](const QString& part, const TStatisticsTable& rows, auto&& describe) {
        for (std::size_t i = 0; i < rows.RowCount(); ++i) {
            QVariantList& row = add(part, {});
            describe(row, i);
            set(row, sending ? kSentField : kReceivedField, rows.Value(i, kVolumeField).toLongLong());
            set(row, sending ? kSentPacketsField : kReceivedPacketsField, rows.Value(i, kPacketField).toLongLong());
        }
    };
    const TStatisticsTable users = run(TTopUserQuery(top));
    addTop(kUserPart, users, [&](QVariantList& row, std::size_t i) {
        set(row, kItemField, users.Value(i, QStringLiteral("u_localip")).toString());
        set(row, kMacField, users.Value(i, QStringLiteral("u_lmac")).toString());
        set(row, kNameField, users.Value(i, QStringLiteral("lhost")).toString());
    });
    const TStatisticsTable services = run(TTopServiceQuery(top));
    addTop(kServicePart, services, [&](QVariantList& row, std::size_t i) {
        set(row, kItemField, services.Value(i, QStringLiteral("u_type")).toString() + QLatin1Char('/') +
                                 services.Value(i, QStringLiteral("u_service")).toString().trimmed());
        // Type "TCP" and name "https" give "TCP https"; an empty type leaves the name alone.
        const QString type = services.Value(i, QStringLiteral("u_stype")).toString();
        const QString name = services.Value(i, QStringLiteral("u_sname")).toString();
        set(row, kNameField, type.isEmpty() ? name : type + QLatin1Char(' ') + name);
    });
    const TStatisticsTable dests = run(TTopDestQuery(top));
    addTop(kDestPart, dests, [&](QVariantList& row, std::size_t i) {
        set(row, kItemField, dests.Value(i, QStringLiteral("u_remoteip")).toString());
        set(row, kMacField, dests.Value(i, QStringLiteral("u_rmac")).toString());
        set(row, kNameField, dests.Value(i, QStringLiteral("lhost")).toString());
    });

    // A failure returns no rows, even for the parts that ran.
    if (!error.empty()) return {false, error, {}, {}};
    result.Ok = true;
    return result;
}
