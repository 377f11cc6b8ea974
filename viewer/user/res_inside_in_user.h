// Tresinsideinuser: the print report of the user interval window: every user of the interval.
#pragma once

#include "viewer/frame/print_report.h"

class Tresinsideinuser : public TPrintReport {
    Q_OBJECT
public:
    using TPrintReport::TPrintReport;

    // Dates "yyyy/mm/dd", both included, and the mode.
    // Starts the query; the preview follows its rows (see TPrintReport).
    void PrintReport(const QString& start, const QString& end, TTrafficMode mode);
};
