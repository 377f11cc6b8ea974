// TStatisticsPie: the pie chart of the statistics windows, its look and its slices with percentages.
#pragma once

#include "viewer/query/pie_slices.h"

#include <QChartView>
#include <QLabel>

#include <functional>

class QChart;
class QPieSeries;

// A titled pie in a navy rounded frame over a grey gradient, the legend on the right. Each
// slice's mark shows its percentage (none under 2 %, where marks would pile up); its legend entry
// shows the percentage left of the label, and every entry fits the legend (its text shrinks with
// many). A slice's tooltip names it with its share and volume. With no slice the chart says
// "此期間無資料".
class TStatisticsPie : public QChartView {
    Q_OBJECT
public:
    explicit TStatisticsPie(const QString& title, QWidget* parent = nullptr);

    QChart& Chart() const { return *chart_; }
    QPieSeries& Series() const { return *series_; }

    // What a slice's mark (and the start of its legend entry) says; by default its percentage.
    using TMarkText = std::function<QString(const TPieSlice&)>;

    // Replaces the slices with these, in order.
    void Fill(const std::vector<TPieSlice>& slices, const TMarkText& markText = {});

    // Slices under this share (in percent) get no mark outside the pie, nor one whose middle is
    // closer than this many degrees to the last marked one's.
    static constexpr double kSmallestMarked = 2.0;
    static constexpr double kMarkSpacing = 18.0;
    // The text shown in place of an empty pie.
    const QLabel& EmptyText() const { return *emptyText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitLegend();

    QChart* chart_ = nullptr;
    QPieSeries* series_ = nullptr;
    QLabel* emptyText_ = nullptr;
};
