// TStatisticsPie: the pie chart of the statistics windows, its look, its slices with percentages and its legend.
#include "viewer/frame/statistics_pie.h"

#include "viewer/frame/viewer_fonts.h"

#include "viewer/query/value_format.h"

#include <QChart>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QListWidget>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QRadialGradient>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

// Slice colours, in order.
const QColor kPalette[] = {QColor(255, 0, 0),   QColor(0, 128, 0),     QColor(255, 255, 0), QColor(0, 0, 255),
                           QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128),
                           QColor(128, 0, 0),   QColor(0, 255, 255),   QColor(0, 0, 128),   QColor(128, 128, 0)};

// A dark edge keeps the light slices and squares (white, yellow) apart from the light backgrounds.
const QColor kEdgeColour(60, 60, 60);

// The legend's place in the frame: clear of the navy border on the right and at the bottom, and
// below the title.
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
        if (option.state & QStyle::State_MouseOver) painter->fillRect(option.rect, QColor(255, 255, 255, 170));
        const int square = SquareSize(option.fontMetrics);
        const QRect box(option.rect.left() + kSquareLeft, option.rect.top() + (option.rect.height() - square) / 2, square, square);
        painter->setPen(QPen(kEdgeColour, 1));
        painter->setBrush(index.data(Qt::DecorationRole).value<QColor>());
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(Qt::black);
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
    chart_->setTitleFont(KaiFont(16));
    chart_->setBackgroundRoundness(10);
    chart_->setBackgroundPen(QPen(QColor(0, 0, 128), 6));
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, Qt::gray);
    chart_->setBackgroundBrush(background);
    // Our own legend stands in for Qt's.
    chart_->legend()->hide();

    series_ = new QPieSeries();
    series_->setObjectName(QStringLiteral("Series1"));
    series_->setPieSize(0.7);
    chart_->addSeries(series_);

    // The view owns the chart, the chart its series.
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing);

    legend_ = new QListWidget(this);
    legend_->setObjectName(QStringLiteral("PieLegend"));
    legend_->setItemDelegate(new TLegendEntryDelegate(legend_));
    legend_->setStyleSheet(QStringLiteral("QListWidget#PieLegend { border: 1px solid black; background: "
                                          "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 white, stop: 1 yellow); }"));
    legend_->setSelectionMode(QAbstractItemView::NoSelection);
    legend_->setFocusPolicy(Qt::NoFocus);
    legend_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    legend_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    legend_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    legend_->setMouseTracking(true);
    legend_->viewport()->setAttribute(Qt::WA_Hover);
    legend_->viewport()->installEventFilter(this);
    legend_->setFont(MingFont(kLegendLargestText));
    legend_->hide();
    connect(legend_, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) { Highlight(legend_->row(item)); });
    connect(legend_, &QListWidget::viewportEntered, this, [this] { Highlight(-1); });

    emptyText_ = new QLabel(QCoreApplication::translate("TStatisticsPie", "此期間無資料"), this);
    emptyText_->setObjectName(QStringLiteral("EmptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setFont(KaiFont(18));
    emptyText_->setStyleSheet(QStringLiteral("color: rgb(70, 70, 70); background: transparent"));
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
        if (entries * RowHeight(QFontMetrics(MingFont(size))) + frame <= room) {
            pixels = size;
            break;
        }
    }
    const QFont font = MingFont(pixels);
    if (legend_->font() != font) legend_->setFont(font);
    const QFontMetrics metrics(font);
    const int contentHeight = entries * RowHeight(metrics) + frame;
    const bool scrolls = contentHeight > room;

    int widest = 0;
    for (int i = 0; i < entries; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(legend_->item(i)->data(Qt::UserRole).toString()));
    const int chrome = frame + (scrolls ? legend_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, legend_) : 0);
    const int needed = TextLeft(metrics) + widest + kTextRight + chrome;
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
        slice->setBorderColor(kEdgeColour);
        slice->setLabelVisible(marked[i]);
        slice->setLabelFont(MingFont(12));
        slice->setExplodeDistanceFactor(0.06);
        const QString label = DisplayText(slices[i].Label);
        const QString tip = label + QStringLiteral("\n") + percent + QStringLiteral("  ") + FormatVolume(slices[i].Value);
        slice->setProperty("tip", tip);

        // The marks show the percentage alone; the legend shows it left of the label.
        const QString entry = percent + QLatin1Char(' ') + label;
        auto* item = new QListWidgetItem(entry, legend_);
        item->setData(Qt::UserRole, entry);
        item->setData(Qt::DecorationRole, colour);
        item->setToolTip(tip);
    }
    legend_->setVisible(!slices.empty());
    emptyText_->setVisible(slices.empty());
    LayOutLegend();
}
