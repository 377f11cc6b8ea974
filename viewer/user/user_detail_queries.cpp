// One user's drill-downs: the destinations or services of an interval, ten to a page, with the user's total.
#include "viewer/user/user_detail_queries.h"

#include "viewer/user/user_queries.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace {

// These two columns are not read from the view; CalcFields fills them for each row from the row's
// type and service codes.
const QString kTypeField = QStringLiteral("u_stype");
const QString kNameField = QStringLiteral("u_sname");

// The user's rows of the range in the mode.
TTrafficView UserView(const TUserDetailRequest& request)
{
    // Both the total query and the page queries start from this view, so they cover the same user,
    // days and mode; the total adds no keys and the page queries add theirs.
    TTrafficView view;
    view.Sums = VolumeSums();
    view.Mode = request.Mode;
    view.First = ViewText(request.Start);
    view.Last = ViewText(request.End);
    view.User = TViewUser{ViewText(request.Ip), ViewText(request.Mac)};
    return view;
}

}

QStringList PageItems(int64_t rows)
{
    QStringList items;
    if (rows < 1) return items;
    // One page only: 7 rows give the single item "1-7".
    if (rows <= kUserDetailPageRows) return {QStringLiteral("1-%1").arg(rows)};
    // Rounds up: 25 rows give 25 / 10 = 2, plus 1 for the remainder of 5, so 3 pages; 30 rows give
    // exactly 3.
    const int64_t pages = rows / kUserDetailPageRows + (rows % kUserDetailPageRows >= 1 ? 1 : 0);
    for (int64_t page = 1; page <= pages; ++page) {
        const int64_t last = page * kUserDetailPageRows;
        // For 25 rows, page 3 has last = 30, so it starts at 21 and ends at min(25, 30), which
        // gives "21-25".
        items << QStringLiteral("%1-%2").arg(last - kUserDetailPageRows + 1).arg(rows < last ? rows : last);
    }
    return items;
}

TTrafficView TUserTotalQuery::View() const
{
    return UserView(request_);
}

std::vector<TStatisticsColumn> TUserTotalQuery::Columns() const
{
    return {VolumeColumn(15), PacketColumn(16)};
}

TTrafficView TUserPageQuery::View() const
{
    TTrafficView view = UserView(request_);
    view.Keys = Keys();
    view.Limit = kUserDetailPageRows;
    // A negative page lists the first; one past every row lists none.
    const int64_t page = std::clamp<int64_t>(request_.Page, 0, std::numeric_limits<int64_t>::max() / kUserDetailPageRows);
    // The upper clamp keeps page * 10 inside int64_t, so a huge page number cannot overflow the
    // offset.
    view.Offset = page * kUserDetailPageRows;
    return view;
}

TTrafficView TUserPageQuery::CountView() const
{
    TTrafficView view = UserView(request_);
    view.Keys = Keys();
    // The same keys as the page view, but the engine returns the number of groups instead of the
    // rows; Count reads that number from the first cell.
    view.CountGroups = true;
    return view;
}

TRowCount TUserPageQuery::Count(TTrafficStore& database) const
{
    const TQueryResult result = database.ReadView(CountView());
    if (!result.Ok) return {false, result.Error, 0};
    // An empty answer counts as success with 0 rows, so the window shows an empty page list rather
    // than an error.
    if (result.Rows.empty() || result.Rows.front().isEmpty()) return {true, {}, 0};
    return {true, {}, result.Rows.front().front().toLongLong()};
}

std::vector<TStatisticsColumn> TUserDestsQuery::Columns() const
{
    return {{QStringLiteral("u_remoteip"), kAddressColumnWidth, QCoreApplication::translate("UserQueries", "目地IP")}, VolumeColumn(20), PacketColumn(22)};
}


std::vector<TStatisticsColumn> TUserServicesQuery::Columns() const
{
    return {{kTypeField, 6, QStringLiteral("TYPE")}, {kNameField, 20, QCoreApplication::translate("UserQueries", "服務名稱")}, VolumeColumn(17), PacketColumn(17)};
}

QStringList TUserServicesQuery::CalculatedFields() const
{
    return {kTypeField, kNameField};
}

void TUserServicesQuery::CalcFields(TStatisticsRow& row, TQueryRun& run) const
{
    // The protocol and service codes of the row become display labels through the run's service
    // table; this is the same lookup TUserTimeDestQuery uses.
    const TServiceLabel label = run.Services.Label(row.Text(QStringLiteral("u_type")), row.Text(QStringLiteral("u_service")));
    row.Set(kTypeField, label.Type);
    row.Set(kNameField, label.Name);
}
