// TStatisticsPie: the pie chart of the statistics windows, its look and its slices with percentages.
#pragma once

#include "viewer/query/pie_slices.h"

#include <QChartView>

#include <functional>

class QChart;
class QPieSeries;

// A titled pie in a navy rounded frame over a grey gradient, the legend on the right. Each
// slice's mark shows its percentage; its legend entry shows the percentage left of the label.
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

private:
    QChart* chart_ = nullptr;
    QPieSeries* series_ = nullptr;
};
