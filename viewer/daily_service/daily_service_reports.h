// The printed daily and service reports: their page layouts and command-line views, without widgets.
#pragma once

#include "viewer/export/export_view.h"
#include "viewer/report/report_layout.h"

#include <vector>

// Every user of one day ("yyyy/mm/dd") under "使用者每日流量統計", the rows of TUserDayQuery.
TReportLayout UserDayReportLayout(const QString& date, TTrafficMode mode);
// Every service of an interval under "服務統計", the rows of TServiceTrafficQuery.
TReportLayout ServiceReportLayout(const QString& start, const QString& end, TTrafficMode mode);

// day-report and service-report: the two reports' rows as csv or json, their pages as pdf,
// their rows as xlsx.
std::vector<TExportView> DailyServiceReportViews();
