// The command-line export views of the daily and service statistics, built from the windows' query classes.
#pragma once

#include "viewer/export/export_view.h"

#include <vector>

// service-names (the names table the service columns use), user-day, user-hours,
// user-hour-dests (the analysis the daily window opens), services, and the two printed reports.
std::vector<TExportView> DailyServiceExportViews();
