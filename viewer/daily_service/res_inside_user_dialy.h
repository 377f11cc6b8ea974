// Tresinsideuserdialy: the print report of the user daily window: every user of one day.
#pragma once

#include "viewer/shell/print_report.h"

class Tresinsideuserdialy : public TPrintReport {
    Q_OBJECT
public:
    using TPrintReport::TPrintReport;

    // date "yyyy/mm/dd"; mode "send" or another word for the traffic received. Returns when
    // the preview is closed; false when the query failed (the error box has been shown).
    bool PrintReport(const QString& date, const QString& mode);
};
