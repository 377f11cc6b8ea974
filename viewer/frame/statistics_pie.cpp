// TStatisticsPie: the pie chart of the statistics windows, its look and its slices with percentages.
#include "viewer/frame/statistics_pie.h"

#include "viewer/frame/viewer_fonts.h"

#include <QChart>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QRadialGradient>

namespace {

// Slice colours, in order.
const QColor kPalette[] = {QColor(255, 0, 0),   QColor(0, 128, 0),     QColor(255, 255, 0), QColor(0, 0, 255),
                           QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128),
                           QColor(128, 0, 0),   QColor(0, 255, 255),   QColor(0, 0, 128),   QColor(128, 128, 0)};

}

TStatisticsPie::TStatisticsPie(const QString& title, QWidget* parent) : QChartView(parent)
{
    chart_ = new QChart();
    chart_->setObjectName(QStringLiteral("DBChart1"));
    chart_->setTitle(title);
    chart_->setTitleFont(KaiFont(16));
    chart_->setBackgroundRoundness(10);
    chart_->setBackgroundPen(QPen(QColor(0, 0, 128), 6));
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, Qt::gray);
    chart_->setBackgroundBrush(background);
    QLegend* legend = chart_->legend();
    legend->setAlignment(Qt::AlignRight);
    legend->setBackgroundVisible(true);
    QLinearGradient legendBrush(0, 0, 0, 1);
    legendBrush.setCoordinateMode(QGradient::ObjectBoundingMode);
    legendBrush.setColorAt(0, Qt::white);
    legendBrush.setColorAt(1, Qt::yellow);
    legend->setBrush(legendBrush);
    legend->setPen(QPen(Qt::black));
    legend->setFont(MingFont(13));

    series_ = new QPieSeries();
    series_->setObjectName(QStringLiteral("Series1"));
    series_->setPieSize(0.7);
    chart_->addSeries(series_);

    // The view owns the chart, the chart its series.
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing);
}

void TStatisticsPie::Fill(const std::vector<TPieSlice>& slices, const TMarkText& markText)
{
    const auto mark = [&](const TPieSlice& slice) { return markText ? markText(slice) : PercentText(slice.Percent); };
    series_->clear();
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const QString percent = mark(slices[i]);
        QPieSlice* slice = series_->append(percent, static_cast<qreal>(slices[i].Value));
        const QColor colour = kPalette[i % std::size(kPalette)];
        QRadialGradient gradient(0.5, 0.5, 0.7);
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, colour.lighter(160));
        gradient.setColorAt(1, colour);
        slice->setBrush(gradient);
        slice->setColor(colour);
        slice->setLabelVisible(true);
        slice->setLabelFont(MingFont(12));
    }
    // The marks show the percentage alone; the legend shows it left of the label.
    const QList<QLegendMarker*> markers = chart_->legend()->markers(series_);
    for (qsizetype i = 0; i < markers.size() && static_cast<std::size_t>(i) < slices.size(); ++i)
        markers[i]->setLabel(mark(slices[i]) + QLatin1Char(' ') + slices[i].Label);
}
