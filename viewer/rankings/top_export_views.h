// The command-line export views of the rankings, built from the windows' query classes.
#pragma once

#include "viewer/export/export_view.h"

#include <vector>

// top-users, top-services and top-dests: the first --top rows of a ranking.
std::vector<TExportView> RankingExportViews();
