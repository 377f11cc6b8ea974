// Tfmtopuser, Tfmtopservice and Tfmtopdest: the ranking windows, a grid and a pie over one query class each.
#pragma once

#include "viewer/rankings/ti_edit.h"
#include "viewer/rankings/top_queries.h"
#include "viewer/frame/calc_any_form.h"

#include <QDateEdit>
#include <QRadioButton>
#include <QToolButton>

#include <memory>

class QChart;
class QPieSeries;
class TStatisticsPie;

// What the three windows share: the toolbar, the grid and the pie below it. A window gives its
// caption, its export view and the query class of a request.
class TTopWindow : public Tcalcanylform {
    Q_OBJECT
public:
    struct TLayout {
        QString Caption;
        QString ExportView;   // the trafview --export view of the same rows
    };

    // Runs the ranking with the boxes' dates and count, in the mode of the radio buttons; a start
    // after the end is refused with a warning and runs nothing.
    void ToolButton1Click();
    // The ranking of a date range for a count text in a mode. A count that is not a positive
    // whole number is refused with a message and runs nothing.
    void QueryTop(const QString& start, const QString& end, const QString& count, TTrafficMode mode);

    // Puts the range and the mode into the toolbar and runs the ranking (the overview's bars
    // open a ranking this way).
    void ShowRange(const QString& start, const QString& end, TTrafficMode mode);

    QPieSeries& Series1() const;
    QChart& DBChart1() const;
    TStatisticsPie& Pie() const { return *pie_; }

protected:
    TTopWindow(Tfmmain& main, const TLayout& layout);
    // Runs the first ranking: today, send mode, the initial count.
    void FormCreate();
    virtual std::unique_ptr<TTopQuery> MakeQuery(TTopRequest request) const = 0;

private:
    void BuildToolbar();
    void BuildChart();

    QDateEdit* ed_startdate = nullptr;
    QDateEdit* ed_enddate = nullptr;
    TIEdit* ed_top = nullptr;
    QRadioButton* rb_send = nullptr;
    QRadioButton* rb_rec = nullptr;
    QToolButton* ToolButton1 = nullptr;
    TStatisticsPie* pie_ = nullptr;
};

class Tfmtopuser final : public TTopWindow {
    Q_OBJECT
public:
    explicit Tfmtopuser(Tfmmain& main);

protected:
    std::unique_ptr<TTopQuery> MakeQuery(TTopRequest request) const override
    {
        return std::make_unique<TTopUserQuery>(std::move(request));
    }
};

class Tfmtopservice final : public TTopWindow {
    Q_OBJECT
public:
    explicit Tfmtopservice(Tfmmain& main);

protected:
    std::unique_ptr<TTopQuery> MakeQuery(TTopRequest request) const override
    {
        return std::make_unique<TTopServiceQuery>(std::move(request));
    }
};

class Tfmtopdest final : public TTopWindow {
    Q_OBJECT
public:
    explicit Tfmtopdest(Tfmmain& main);

protected:
    std::unique_ptr<TTopQuery> MakeQuery(TTopRequest request) const override
    {
        return std::make_unique<TTopDestQuery>(std::move(request));
    }
};
