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
    bool Other = false;     // everything the rows shown leave out ("其他")
};

// How a chart names a grid's rows: by the name the grid shows (a host name, a service name), by
// the fallback field (the address) where a row has no name, and with the qualifier (the
// protocol) in brackets where rows of different qualifiers share a name ("HTTPS (TCP)" and
// "HTTPS (UDP)"). Empty fields are not used.
struct TSliceNaming {
    QString NameField;
    QString FallbackField;
    QString QualifierField;
};

// The label of each row of the table, in row order.
std::vector<QString> SliceLabels(const TStatisticsTable& table, const TSliceNaming& naming);

// Slices in the order their label first appears in the rows. Slices worth nothing are left
// out, so a range without traffic (a total of 0) gives no slice at all.
std::vector<TPieSlice> PieSlices(const TStatisticsTable& table, const TSliceNaming& naming,
                                 const QString& valueField = QStringLiteral("csendlen"));

// Which slices get a mark outside the pie: those of at least `smallest` percent, but none whose
// middle lies closer than `spacing` degrees to the middle of the one marked before it (or, going
// round, of the first one marked), so that the marks of a run of small slices never pile up.
// The legend keeps every share.
std::vector<bool> MarkedSlices(const std::vector<TPieSlice>& slices, double smallest, double spacing);

// "12.50 %": a percentage as every chart, legend and tooltip of the viewer writes it: two
// decimals in the system's form and one blank before the sign.
QString PercentText(double percent);
