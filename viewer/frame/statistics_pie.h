// TStatisticsPie: the pie chart of the statistics windows, its look, its slices with percentages and its legend.
#pragma once

#include "viewer/query/pie_slices.h"

#include <QChartView>
#include <QLabel>

#include <functional>

class QChart;
class QListWidget;
class QPieSeries;

// A titled pie in a frame of the desktop's colours, its legend on the right. Each slice has a
// colour of its own (SliceColours: the rest "其他" in grey). Each slice's mark shows its
// percentage (none under 2 %, where marks would pile up). The legend is a
// list of our own rather than Qt's: Qt's keeps a fixed marker and gap per entry whatever the
// font, so a dozen entries never fit a short pie. Each entry shows a square in its slice's colour
// with a dark edge, the percentage left of the label, and the slice's tooltip; its text shrinks
// a little with many entries, the list scrolls past that, and a text too wide for the list ends
// in "…". Hovering an entry pulls its slice out. With no slice the chart says "此期間無資料" and
// shows no legend. Where the rest ("其他") would be more than half the pie, the rows are shown as
// bars instead, largest on top, each with its share, and the title says what the rest is.
class TStatisticsPie : public QChartView {
    Q_OBJECT
public:
    explicit TStatisticsPie(const QString& title, QWidget* parent = nullptr);

    QChart& Chart() const { return *chart_; }
    QPieSeries& Series() const { return *series_; }
    // The legend, one entry per slice: the shown (perhaps shortened) text, the whole text under
    // Qt::UserRole, the slice's colour under Qt::DecorationRole and its tooltip.
    const QListWidget& Legend() const { return *legend_; }
    // Where an entry's text starts, from the left of the legend's viewport.
    int LegendTextLeft() const;

    // What a slice's mark (and the start of its legend entry) says; by default its percentage.
    using TMarkText = std::function<QString(const TPieSlice&)>;

    // Replaces the slices with these, in order (or with bars, see above).
    void Fill(const std::vector<TPieSlice>& slices, const TMarkText& markText = {});

    // Slices under this share (in percent) get no mark outside the pie, nor one whose middle is
    // closer than this many degrees to the last marked one's.
    static constexpr double kSmallestMarked = 2.0;
    static constexpr double kMarkSpacing = 18.0;
    // The legend's text size in pixels: the largest, and the smallest it shrinks to before it scrolls.
    static constexpr int kLegendLargestText = 13;
    static constexpr int kLegendSmallestText = 10;
    // The rest's share above which the rows are shown as bars.
    static constexpr double kMostOther = 50.0;
    // The bar chart shown in place of the pie, visible while it is.
    const QChartView& Bars() const { return *bars_; }
    bool ShowsBars() const { return showsBars_; }
    // The text shown in place of an empty pie.
    const QLabel& EmptyText() const { return *emptyText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOutLegend();
    // The pie as large as its marks leave room for in the plot area.
    void FitPie(const QRectF& plot);
    static constexpr double kLargestPie = 0.78;
    static constexpr double kSmallestPie = 0.4;
    static constexpr int kMarkText = 12;
    void FillBars(const std::vector<TPieSlice>& slices);
    void Highlight(int row);

    QChart* chart_ = nullptr;
    QPieSeries* series_ = nullptr;
    QListWidget* legend_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QChartView* bars_ = nullptr;
    bool showsBars_ = false;
};

// The look of the viewer's charts: a thin frame and a plain background in the desktop's colours.
void StyleChart(QChart& chart, const QPalette& palette);
