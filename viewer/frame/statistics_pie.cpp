// TStatisticsPie: the pie chart of the statistics windows, its look and its slices with percentages.
#include "viewer/frame/statistics_pie.h"

#include "viewer/frame/viewer_fonts.h"

#include "viewer/query/value_format.h"

#include <QChart>
#include <QCoreApplication>
#include <QCursor>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QRadialGradient>
#include <QToolTip>

#include <algorithm>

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

    emptyText_ = new QLabel(QCoreApplication::translate("TStatisticsPie", "此期間無資料"), this);
    emptyText_->setObjectName(QStringLiteral("EmptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setFont(KaiFont(18));
    emptyText_->setStyleSheet(QStringLiteral("color: rgb(70, 70, 70); background: transparent"));
    emptyText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing to say until the first slices (or none) arrive.
    emptyText_->hide();
    legend->hide();

    connect(series_, &QPieSeries::hovered, this, [this](QPieSlice* slice, bool state) {
        if (!state) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(), slice->property("tip").toString(), this);
    });
}

void TStatisticsPie::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    emptyText_->setGeometry(rect());
    FitLegend();
}

void TStatisticsPie::FitLegend()
{
    // Every entry in the legend's height: the text shrinks from 13 pixels down to 8 with many
    // entries (below that it would not be read anyway).
    const int entries = static_cast<int>(series_->count());
    if (entries == 0) return;
    const double room = chart_->plotArea().height() > 0 ? chart_->plotArea().height() + 20 : height() - 60.0;
    // An entry takes about 1.75 times its text height, with its marker and the gap to the next.
    const int pixels = std::clamp(static_cast<int>(room / (entries * 1.75)), 8, 13);
    QLegend* legend = chart_->legend();
    if (legend->font().pixelSize() != pixels) legend->setFont(MingFont(pixels));
}

void TStatisticsPie::Fill(const std::vector<TPieSlice>& slices, const TMarkText& markText)
{
    const auto mark = [&](const TPieSlice& slice) { return markText ? markText(slice) : PercentText(slice.Percent); };
    series_->clear();
    const std::vector<bool> marked = MarkedSlices(slices, kSmallestMarked, kMarkSpacing);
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
        // A dark edge keeps the light slices (white, yellow) apart from the light background.
        slice->setBorderColor(QColor(60, 60, 60));
        slice->setLabelVisible(marked[i]);
        slice->setLabelFont(MingFont(12));
        slice->setProperty("tip", slices[i].Label + QStringLiteral("\n") + percent + QStringLiteral("  ") + FormatVolume(slices[i].Value));
    }
    // The marks show the percentage alone; the legend shows it left of the label, its square in
    // the slice's plain colour with a dark edge (a yellow square on the yellow legend would vanish).
    const QList<QLegendMarker*> markers = chart_->legend()->markers(series_);
    for (qsizetype i = 0; i < markers.size() && static_cast<std::size_t>(i) < slices.size(); ++i) {
        markers[i]->setLabel(mark(slices[i]) + QLatin1Char(' ') + slices[i].Label);
        markers[i]->setBrush(kPalette[i % std::size(kPalette)]);
        markers[i]->setPen(QPen(Qt::black, 1));
    }
    chart_->legend()->setVisible(!slices.empty());
    emptyText_->setVisible(slices.empty());
    FitLegend();
}
