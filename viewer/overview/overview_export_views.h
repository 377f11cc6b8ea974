// The command-line export views of the overview and of one user's days.
#pragma once

#include "viewer/export/export_view.h"

#include <vector>

std::vector<TExportView> OverviewExportViews();
