// Every view trafview exports from the command line.
#pragma once

#include "viewer/export/export_view.h"

#include <vector>

std::vector<TExportView> ExportViews();
