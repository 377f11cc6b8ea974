// Tresinsideinuser: the print report of the user interval window: every user of the interval.
#include "viewer/user/res_inside_in_user.h"

#include "viewer/user/user_interval_report.h"
#include "viewer/user/user_queries.h"

void Tresinsideinuser::PrintReport(const QString& start, const QString& end, TTrafficMode side)
{
    Show(std::make_shared<TUsersQuery>(TUsersRequest{start, end, side}), UserIntervalReportLayout(start, end, side));
}
