// Tresinsideuserdialy: the print report of the user daily window: every user of one day.
#pragma once

#include "viewer/frame/print_report.h"

class Tresinsideuserdialy : public TPrintReport {
    Q_OBJECT
public:
    using TPrintReport::TPrintReport;

    // The date "yyyy/mm/dd" and the mode. Starts the
    // query; the preview follows its rows (see TPrintReport).
    void PrintReport(const QString& date, TTrafficMode mode);
};
