// Tresinsideuserdialy: the print report of the user daily window: every user of one day.
#pragma once

#include "viewer/report/print_report.h"

class Tresinsideuserdialy : public TPrintReport {
    Q_OBJECT
public:
    using TPrintReport::TPrintReport;

    // date "yyyy/mm/dd"; mode "send" or another word for the traffic received. Starts the
    // query; the preview follows its rows (see TPrintReport).
    void PrintReport(const QString& date, const QString& mode);
};
