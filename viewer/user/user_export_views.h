// The command-line export views of the per-user statistics, built from the windows' query classes.
#pragma once

#include "viewer/export/export_view.h"

#include <vector>

// users (every user of an interval), user-dests and user-services (one user's drill-down page;
// --page counts from 1, as the page list does), and user-report (the printed user report).
std::vector<TExportView> UserExportViews();
