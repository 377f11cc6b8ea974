// Tfminsideinservice: the service interval window, a grid of services with their shares and a protocol-family pie.
#pragma once

#include "viewer/frame/calc_any_form.h"

#include <QDateEdit>
#include <QRadioButton>
#include <QToolButton>

class TStatisticsPie;

class Tfminsideinservice final : public Tcalcanylform {
    Q_OBJECT
public:
    explicit Tfminsideinservice(Tfmmain& main);

    // Runs QueryServices with the boxes' dates in the mode of the radio buttons; a start after
    // the end is refused with a warning and runs nothing.
    void ToolButton1Click();
    // The services of a date range ("yyyy/mm/dd") in a mode in the grid, and all the range's
    // traffic by protocol family in the pie.
    void QueryServices(const QString& start, const QString& end, TTrafficMode mode);

    TStatisticsPie& DBChart1() const { return *DBChart1_; }

private:
    void BuildToolbar();

    QDateEdit* ed_startdate = nullptr;
    QDateEdit* ed_enddate = nullptr;
    QRadioButton* rb_send = nullptr;
    QRadioButton* rb_rec = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    TStatisticsPie* DBChart1_ = nullptr;
};
