// TBarChart: the bar charts of the overview and the user window: days or hours side by side, or the top fives lying down.
#pragma once

#include <QChartView>
#include <QColor>
#include <QLabel>
#include <QStringList>

#include <cstdint>
#include <vector>

class QAbstractBarSeries;
class QBarSet;
class QChart;

// A titled bar chart in the look of the viewer's other charts, its volume axis in K, M and G.
// Upright bars stand for days or hours, left to right, labelled below (every second, third, ...
// label where the chart is too narrow for all); lying bars rank things, the first on top, each
// with its volume at its end. A click on a bar tells its category; pointing at one shows its
// tooltip. With no category, or only zeros, the chart says "此期間無資料".
class TBarChart : public QChartView {
    Q_OBJECT
public:
    TBarChart(const QString& title, Qt::Orientation bars, QWidget* parent = nullptr);

    struct TSet {
        QString Name;
        QColor Colour;
        std::vector<int64_t> Values;   // one per category
    };
    // Replaces the bars: the categories in order, a set of bars per series (a legend names them
    // when there are two or more), and a tooltip per category (optional).
    void Fill(const QStringList& categories, const std::vector<TSet>& sets, const QStringList& toolTips = {});

    QChart& Chart() const { return *chart_; }
    QAbstractBarSeries& Series() const { return *series_; }
    const QStringList& Categories() const { return categories_; }
    const QLabel& EmptyText() const { return *emptyText_; }
    // The value of a category's bar in a set (0 where there is none).
    int64_t Value(int set, int category) const;
    // The middle of a category's first bar in the viewport, or a null point without it.
    QPoint CategoryPoint(int category) const;

signals:
    void CategoryClicked(int category);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void LabelCategories();
    // The place of a category along the series (lying bars run bottom up).
    int Place(int category) const;

    Qt::Orientation bars_;
    QChart* chart_ = nullptr;
    QAbstractBarSeries* series_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QStringList categories_;
    QStringList toolTips_;
    int labelledStep_ = 0;
};
