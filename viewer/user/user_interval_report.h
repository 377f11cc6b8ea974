// The printed user interval report: its page layout and command-line view, without widgets.
#pragma once

#include "viewer/export/export_view.h"
#include "viewer/report/report_layout.h"

// Every user of an interval under "使用者統計", the rows of TUsersQuery.
TReportLayout UserIntervalReportLayout(const QString& start, const QString& end, TTrafficMode mode);

// user-report: the report's rows as csv or json, its pages as pdf, its rows as xlsx.
TExportView UserIntervalReportView();
