// Tresinsideinservice: the print report of the service interval window: every service with its share.
#pragma once

#include "viewer/frame/print_report.h"

class Tresinsideinservice : public TPrintReport {
    Q_OBJECT
public:
    using TPrintReport::TPrintReport;

    // Dates "yyyy/mm/dd", both included, and the mode.
    // An empty interval previews an empty report (its total reads 0).
    void PrintReport(const QString& start, const QString& end, TTrafficMode mode);
};
