// TStatisticsPie: the pie chart of the statistics windows, its look, its slices with percentages and its legend.
#include "viewer/frame/statistics_pie.h"

#include "viewer/frame/slice_palette.h"
#include "viewer/frame/viewer_fonts.h"

#include "viewer/query/value_format.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QGraphicsLayout>
#include <QHorizontalBarSeries>
#include <QValueAxis>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QListWidget>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// A dark edge keeps the light slices and squares (yellow) apart from the light backgrounds.
const QColor kEdgeColour(60, 60, 60);

// The legend's place in the frame: clear of the border on the right and at the bottom, and below
// the title.
constexpr int kLegendEdge = 12;
constexpr int kLegendBelowTitle = 16;
// Room between the pie's plot area and the legend.
constexpr int kLegendGap = 8;
// Inside an entry: the square's distance from the left, the gap after it, the room after the text.
constexpr int kSquareLeft = 4;
constexpr int kSquareGap = 5;
constexpr int kTextRight = 4;
// At most this share of the pie's width goes to the legend; longer texts end in "…".
constexpr double kLegendWidestShare = 0.5;

int RowHeight(const QFontMetrics& metrics)
{
    return metrics.height() + 4;
}

int SquareSize(const QFontMetrics& metrics)
{
    return std::max(8, metrics.height() - 4);
}

int TextLeft(const QFontMetrics& metrics)
{
    return kSquareLeft + SquareSize(metrics) + kSquareGap;
}

// Draws an entry: its square in the slice's colour with a dark edge, then its text.
class TLegendEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        if (option.state & QStyle::State_MouseOver) painter->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
        const int square = SquareSize(option.fontMetrics);
        const QRect box(option.rect.left() + kSquareLeft, option.rect.top() + (option.rect.height() - square) / 2, square, square);
        painter->setPen(QPen(kEdgeColour, 1));
        painter->setBrush(index.data(Qt::DecorationRole).value<QColor>());
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(TextLeft(option.fontMetrics), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFontMetrics& metrics = option.fontMetrics;
        return {TextLeft(metrics) + metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + kTextRight,
                RowHeight(metrics)};
    }
};

}

TStatisticsPie::TStatisticsPie(const QString& title, QWidget* parent) : QChartView(parent)
{
    chart_ = new QChart();
    chart_->setObjectName(QStringLiteral("DBChart1"));
    chart_->setTitle(title);
    StyleChart(*chart_, palette());
    // Our own legend stands in for Qt's.
    chart_->legend()->hide();

    series_ = new QPieSeries();
    series_->setObjectName(QStringLiteral("Series1"));
    series_->setPieSize(kLargestPie);
    chart_->addSeries(series_);
    connect(chart_, &QChart::plotAreaChanged, this, &TStatisticsPie::FitPie);

    // The view owns the chart, the chart its series.
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing);

    legend_ = new QListWidget(this);
    legend_->setObjectName(QStringLiteral("PieLegend"));
    legend_->setItemDelegate(new TLegendEntryDelegate(legend_));
    legend_->setSelectionMode(QAbstractItemView::NoSelection);
    legend_->setFocusPolicy(Qt::NoFocus);
    legend_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    legend_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    legend_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    legend_->setMouseTracking(true);
    legend_->viewport()->setAttribute(Qt::WA_Hover);
    legend_->viewport()->installEventFilter(this);
    legend_->setFont(ViewerFont(kLegendLargestText));
    legend_->hide();
    connect(legend_, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) { Highlight(legend_->row(item)); });
    connect(legend_, &QListWidget::viewportEntered, this, [this] { Highlight(-1); });

    // A page whose rest is most of the pie shows its rows as bars instead, over the pie.
    bars_ = new QChartView(this);
    bars_->setObjectName(QStringLiteral("BarChart"));
    bars_->setRenderHint(QPainter::Antialiasing);
    auto* barChart = new QChart();
    barChart->setObjectName(QStringLiteral("BarChart"));
    StyleChart(*barChart, palette());
    barChart->setTitleFont(ViewerFont(13));
    barChart->legend()->hide();
    barChart->layout()->setContentsMargins(0, 0, 0, 0);
    barChart->setMargins(QMargins(4, 2, 10, 2));
    bars_->setChart(barChart);
    bars_->hide();

    emptyText_ = new QLabel(QCoreApplication::translate("TStatisticsPie", "此期間無資料"), this);
    emptyText_->setObjectName(QStringLiteral("EmptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setFont(ViewerFont(17));
    emptyText_->setStyleSheet(QStringLiteral("background: transparent"));
    emptyText_->setForegroundRole(QPalette::PlaceholderText);
    emptyText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing to say until the first slices (or none) arrive.
    emptyText_->hide();

    connect(series_, &QPieSeries::hovered, this, [this](QPieSlice* slice, bool state) {
        if (!state) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(), slice->property("tip").toString(), this);
    });
}

int TStatisticsPie::LegendTextLeft() const
{
    return TextLeft(QFontMetrics(legend_->font()));
}

void TStatisticsPie::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    emptyText_->setGeometry(rect());
    bars_->setGeometry(rect());
    LayOutLegend();
}

bool TStatisticsPie::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == legend_->viewport() && event->type() == QEvent::Leave) Highlight(-1);
    return QChartView::eventFilter(watched, event);
}

void TStatisticsPie::Highlight(int row)
{
    const QList<QPieSlice*> slices = series_->slices();
    for (qsizetype i = 0; i < slices.size(); ++i) slices[i]->setExploded(i == row);
}

void TStatisticsPie::FitPie(const QRectF& plot)
{
    // The marks stand outside the pie at the end of an arm (15 % of the radius): the pie leaves
    // a mark's height above and below it and a mark's width beside it, or they are cut off.
    const QFontMetrics metrics(ViewerFont(kMarkText));
    const double markHeight = metrics.height() + 4.0;
    const double markWidth = metrics.horizontalAdvance(PercentText(88.88)) + 8.0;
    const double side = std::min(plot.width(), plot.height());
    if (side <= 0) return;
    const double reach = 1.15 * side / 2;
    const double fits = std::min((plot.height() / 2 - markHeight) / reach, (plot.width() / 2 - markWidth) / reach);
    series_->setPieSize(std::clamp(fits, kSmallestPie, kLargestPie));
}

void TStatisticsPie::LayOutLegend()
{
    const int entries = legend_->count();
    QMargins margins = chart_->margins();
    margins.setRight(margins.left());
    if (entries == 0) {
        chart_->setMargins(margins);
        return;
    }
    legend_->ensurePolished();
    const int frame = 2 * legend_->frameWidth();
    const int top = QFontMetrics(chart_->titleFont()).height() + kLegendBelowTitle;
    const int room = std::max(0, height() - top - kLegendEdge);

    // The largest text whose entries all fit the height; below the smallest the list scrolls.
    int pixels = kLegendSmallestText;
    for (int size = kLegendLargestText; size > kLegendSmallestText; --size) {
        if (entries * RowHeight(QFontMetrics(ViewerFont(size))) + frame <= room) {
            pixels = size;
            break;
        }
    }
    const QFont font = ViewerFont(pixels);
    if (legend_->font() != font) legend_->setFont(font);
    const QFontMetrics metrics(font);
    const int contentHeight = entries * RowHeight(metrics) + frame;
    const bool scrolls = contentHeight > room;

    int widest = 0;
    for (int i = 0; i < entries; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(legend_->item(i)->data(Qt::UserRole).toString()));
    const int chrome = frame + (scrolls ? legend_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, legend_) : 0);
    // A pixel more than the widest text: eliding measures in fractions of a pixel, the advance in
    // whole ones, and a text exactly as wide as its room may still be shortened.
    const int needed = TextLeft(metrics) + widest + 1 + kTextRight + chrome;
    const int legendWidth = std::max(TextLeft(metrics) + chrome, std::min(needed, static_cast<int>(width() * kLegendWidestShare)));
    const int textRoom = legendWidth - chrome - TextLeft(metrics) - kTextRight;
    for (int i = 0; i < entries; ++i) {
        QListWidgetItem* item = legend_->item(i);
        const QString shown = metrics.elidedText(item->data(Qt::UserRole).toString(), Qt::ElideRight, textRoom);
        if (item->text() != shown) item->setText(shown);
    }

    const int legendHeight = std::min(room, contentHeight);
    legend_->setGeometry(width() - kLegendEdge - legendWidth, top + (room - legendHeight) / 2, legendWidth, legendHeight);
    margins.setRight(legendWidth + kLegendEdge + kLegendGap);
    chart_->setMargins(margins);
}

void TStatisticsPie::Fill(const std::vector<TPieSlice>& slices, const TMarkText& markText)
{
    const auto mark = [&](const TPieSlice& slice) { return markText ? markText(slice) : PercentText(slice.Percent); };
    series_->clear();
    legend_->clear();
    const bool bars = std::any_of(slices.begin(), slices.end(), [](const TPieSlice& slice) { return slice.Other && slice.Percent > kMostOther; });
    FillBars(bars ? slices : std::vector<TPieSlice>());
    const std::vector<TPieSlice> shown = bars ? std::vector<TPieSlice>() : slices;
    const std::vector<bool> marked = MarkedSlices(shown, kSmallestMarked, kMarkSpacing);
    const std::vector<QColor> colours = SliceColours(shown);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QString percent = mark(shown[i]);
        QPieSlice* slice = series_->append(percent, static_cast<qreal>(shown[i].Value));
        const QColor colour = colours[i];
        slice->setBrush(colour);
        slice->setColor(colour);
        slice->setBorderColor(kEdgeColour);
        slice->setLabelVisible(marked[i]);
        slice->setLabelFont(ViewerFont(kMarkText));
        slice->setLabelColor(palette().color(QPalette::Text));
        slice->setExplodeDistanceFactor(0.06);
        const QString label = DisplayText(shown[i].Label);
        const QString tip = label + QStringLiteral("\n") + percent + QStringLiteral("  ") + FormatVolume(shown[i].Value);
        slice->setProperty("tip", tip);

        // The marks show the percentage alone; the legend shows it left of the label.
        const QString entry = percent + QLatin1Char(' ') + label;
        auto* item = new QListWidgetItem(entry, legend_);
        item->setData(Qt::UserRole, entry);
        item->setData(Qt::DecorationRole, colour);
        item->setToolTip(tip);
    }
    legend_->setVisible(!shown.empty());
    emptyText_->setVisible(slices.empty());
    LayOutLegend();
}

void TStatisticsPie::FillBars(const std::vector<TPieSlice>& slices)
{
    QChart* chart = bars_->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    showsBars_ = !slices.empty();
    bars_->setVisible(showsBars_);
    if (!showsBars_) return;
    // The largest row on top: a horizontal bar chart draws its first category at the bottom.
    QStringList names;
    auto* set = new QBarSet(QString());
    set->setColor(SliceColour(0));
    set->setBorderColor(kEdgeColour);
    double highest = 0.0;
    double listed = 0.0;
    const TPieSlice* other = nullptr;
    for (auto slice = slices.rbegin(); slice != slices.rend(); ++slice) {
        if (slice->Other) {
            other = &*slice;
            continue;
        }
        names << slice->Label + QStringLiteral("  ") + PercentText(slice->Percent);
        set->append(slice->Percent);
        highest = std::max(highest, slice->Percent);
        listed += slice->Percent;
    }
    auto* series = new QHorizontalBarSeries();
    series->setObjectName(QStringLiteral("BarSeries"));
    series->append(set);
    series->setBarWidth(0.7);
    chart->addSeries(series);
    auto* rows = new QBarCategoryAxis();
    rows->append(names);
    rows->setLabelsFont(ViewerFont(11));
    rows->setGridLineVisible(false);
    // A row's name is what the bar is read by: the bars give way to it, never the other way.
    rows->setTruncateLabels(false);
    // Each row's name carries its share: the value axis only scales the bars, and its labels would
    // take height from ten bars in a short chart.
    auto* shares = new QValueAxis();
    shares->setRange(0.0, std::max(1.0, highest * 1.05));
    shares->setLabelsVisible(false);
    shares->setTickCount(5);
    chart->addAxis(rows, Qt::AlignLeft);
    chart->addAxis(shares, Qt::AlignBottom);
    series->attachAxis(rows);
    series->attachAxis(shares);
    chart->setTitle(QCoreApplication::translate("TStatisticsPie", "%1(列出的 %2,其他 %3)")
                        .arg(chart_->title(), PercentText(listed), PercentText(other != nullptr ? other->Percent : 0.0)));
}

void StyleChart(QChart& chart, const QPalette& palette)
{
    chart.setTitleFont(ViewerFont(15));
    chart.setTitleBrush(palette.color(QPalette::WindowText));
    chart.setBackgroundRoundness(4);
    chart.setBackgroundPen(QPen(palette.color(QPalette::Mid), 1));
    chart.setBackgroundBrush(palette.color(QPalette::Base));
}
