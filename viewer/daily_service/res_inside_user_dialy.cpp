// Tresinsideuserdialy: the print report of the user daily window: every user of one day.
#include "viewer/daily_service/res_inside_user_dialy.h"

#include "viewer/daily_service/daily_service_reports.h"
#include "viewer/daily_service/user_daily_queries.h"

void Tresinsideuserdialy::PrintReport(const QString& date, TTrafficMode side)
{
    Show(std::make_shared<TUserDayQuery>(date, side), UserDayReportLayout(date, side));
}
