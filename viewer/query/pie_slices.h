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

// Which slices get a mark outside the pie: those of at least `smallest` percent, but none whose
// middle lies closer than `spacing` degrees to the middle of the one marked before it (or, going
// round, of the first one marked), so that the marks of a run of small slices never pile up.
// The legend keeps every share.
std::vector<bool> MarkedSlices(const std::vector<TPieSlice>& slices, double smallest, double spacing);

// "12.5%": the percentage as the pie's marks and legend show it.
QString PercentText(double percent);
