// The slices of a statistics pie: one per distinct label, the volumes of rows sharing it summed.
#pragma once

#include "viewer/query/statistics_table.h"

#include <QString>

#include <cstdint>
#include <vector>

struct TPieSlice {
    QString Label;
    int64_t Value = 0;
    double Percent = 0.0;   // of the total of all slices
};

// Slices in the order their label first appears in the rows. Slices worth nothing are left
// out, so a range without traffic (a total of 0) gives no slice at all.
std::vector<TPieSlice> PieSlices(const TStatisticsTable& table, const QString& labelField,
                                 const QString& valueField = QStringLiteral("csendlen"));

// "12.5%": the percentage as the pie's marks and legend show it.
QString PercentText(double percent);
