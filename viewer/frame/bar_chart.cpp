// TBarChart: the bar charts of the overview and the user window: days or hours side by side, or the top fives lying down.
#include "viewer/frame/bar_chart.h"

#include "viewer/frame/statistics_pie.h"
#include "viewer/frame/viewer_fonts.h"
#include "viewer/query/value_format.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QCursor>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// A category axis takes each text once: labels left out, and names that two rows share, are made
// distinct by zero-width spaces, which draw nothing.
QString Distinct(const QString& label, int place)
{
    // Appends place + 1 zero-width spaces, so place 0 gets one and place 2 gets three; because
    // each position gets its own count, two empty labels or two equal names never give the axis
    // the same text twice.
    return label + QString(place + 1, QChar(0x200B));
}

// A name too long for the lying bars' axis ends in "…"; its tooltip is whole.
QString Shortened(const QString& label)
{
    // A 20-character name becomes its first 15 characters plus "…", 16 in all; a name of 16
    // characters or fewer is kept as it is.
    constexpr int kLongest = 16;
    return label.size() <= kLongest ? label : label.left(kLongest - 1) + QChar(0x2026);
}

}

// The category axis and the volume axis swap sides with the orientation. The constructor ends with
// an empty Fill, so a new chart shows its empty text and a marked volume axis before any data
// arrives.
TBarChart::TBarChart(const QString& title, Qt::Orientation bars, QWidget* parent) : QChartView(parent), bars_(bars)
{
    chart_ = new QChart();
    chart_->setTitle(title);
    StyleChart(*chart_, palette());
    // Room on the right for the last volume label of lying bars.
    chart_->setMargins(QMargins(4, 2, bars == Qt::Horizontal ? 16 : 4, 2));
    chart_->legend()->setFont(ViewerFont(11));
    chart_->legend()->setAlignment(Qt::AlignTop);
    // Place, Fill's axis lookups and drawForeground all rely on bars_ matching the series type
    // chosen here.
    if (bars == Qt::Vertical) series_ = new QBarSeries(chart_);
    else series_ = new QHorizontalBarSeries(chart_);
    series_->setBarWidth(0.7);
    chart_->addSeries(series_);

    auto* categories = new QBarCategoryAxis(chart_);
    categories->setLabelsFont(ViewerFont(11));
    // Qt's own eliding is turned off because Shortened (lying bars) and LabelCategories (upright
    // bars) do the shortening and thinning.
    categories->setTruncateLabels(false);
    // A category axis rather than a value axis, so that each mark carries FormatVolume's text;
    // labels are drawn at their mark's value, not between marks.
    auto* volumes = new QCategoryAxis(chart_);
    volumes->setObjectName(QStringLiteral("VolumeAxis"));
    volumes->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    volumes->setLabelsFont(ViewerFont(11));
    chart_->addAxis(categories, bars == Qt::Vertical ? Qt::AlignBottom : Qt::AlignLeft);
    chart_->addAxis(volumes, bars == Qt::Vertical ? Qt::AlignLeft : Qt::AlignBottom);
    series_->attachAxis(categories);
    series_->attachAxis(volumes);
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing);
    // Only upright bars thin their labels by the plot's width; each change of the plot area
    // re-runs LabelCategories, which returns at once while the step stays the same.
    if (bars == Qt::Vertical) connect(chart_, &QChart::plotAreaChanged, this, [this] { LabelCategories(); });

    emptyText_ = new QLabel(QCoreApplication::translate("TBarChart", "此期間無資料"), this);
    emptyText_->setObjectName(QStringLiteral("EmptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setFont(ViewerFont(15));
    emptyText_->setStyleSheet(QStringLiteral("background: transparent"));
    emptyText_->setForegroundRole(QPalette::PlaceholderText);
    emptyText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    Fill({}, {});
}

int TBarChart::Place(int category) const
{
    // Qt draws place 0 of lying bars at the bottom, so the first ranked category takes the last
    // place and lies on top: with 5 categories, category 0 is place 4 and category 4 is place 0.
    // The mapping is its own inverse, so the same call turns a place back into a category.
    return bars_ == Qt::Vertical ? category : static_cast<int>(categories_.size()) - 1 - category;
}

void TBarChart::Fill(const QStringList& categories, const std::vector<TSet>& sets, const QStringList& toolTips)
{
    categories_ = categories;
    toolTips_ = toolTips;
    series_->clear();
    const int count = static_cast<int>(categories.size());
    int64_t highest = 0;
    for (const TSet& set : sets) {
        auto* bars = new QBarSet(set.Name);
        bars->setColor(set.Colour);
        bars->setBorderColor(set.Colour.darker(130));
        for (int place = 0; place < count; ++place) {
            // Place is its own inverse, so it also gives the category that belongs at this place.
            const int category = Place(place);
            // A set with fewer values than categories gets zero bars for the rest; values beyond
            // the category count are ignored.
            const int64_t value = category < static_cast<int>(set.Values.size()) ? set.Values[static_cast<std::size_t>(category)] : 0;
            // The highest value over all sets scales the volume axis and decides whether the empty
            // text shows.
            highest = std::max(highest, value);
            bars->append(static_cast<qreal>(value));
        }
        // QBarSet reports a place in series order; Place turns it back into the caller's category
        // index.
        connect(bars, &QBarSet::clicked, this, [this](int place) { emit CategoryClicked(Place(place)); });
        connect(bars, &QBarSet::hovered, this, [this](bool inside, int place) {
            const int category = Place(place);
            // The bounds check covers tooltips that are fewer than the categories, or none at all.
            if (inside && category >= 0 && category < toolTips_.size()) QToolTip::showText(QCursor::pos(), toolTips_[category], this);
            else QToolTip::hideText();
        });
        series_->append(bars);
    }
    chart_->legend()->setVisible(sets.size() > 1);

    // The category axis is found by direction: horizontal for upright bars, vertical for lying
    // ones.
    auto* axis = qobject_cast<QBarCategoryAxis*>(chart_->axes(bars_ == Qt::Vertical ? Qt::Horizontal : Qt::Vertical).value(0));
    axis->clear();
    QStringList labels;
    for (int place = 0; place < count; ++place) {
        const QString& label = categories[Place(place)];
        // Labels go in place order. Lying bars get shortened names; the full name stays in
        // categories_ for LabelCategories and in the caller's tooltips.
        labels << Distinct(bars_ == Qt::Vertical ? label : Shortened(label), place);
    }
    if (!labels.isEmpty()) axis->append(labels);
    // Resetting the step forces LabelCategories to thin again, because the axis now holds every
    // label even if the new step equals the old one.
    labelledStep_ = 0;
    if (bars_ == Qt::Vertical) LabelCategories();

    auto* volumes = qobject_cast<QCategoryAxis*>(chart_->axes(bars_ == Qt::Vertical ? Qt::Vertical : Qt::Horizontal).value(0));
    // The old marks are removed by their labels before the new ones are added.
    for (const QString& label : volumes->categoriesLabels()) volumes->remove(label);
    // Room beyond the largest bar for its value.
    const std::vector<int64_t> marks = VolumeAxisMarks(static_cast<int64_t>(static_cast<double>(highest) * (bars_ == Qt::Vertical ? 1.1 : 1.35)));
    for (const int64_t mark : marks) volumes->append(FormatVolume(mark), static_cast<double>(mark));
    volumes->setStartValue(0);
    // An upper bound of at least 1 keeps an all-zero chart from getting an empty 0 to 0 range.
    volumes->setRange(0, static_cast<double>(std::max<int64_t>(1, marks.back())));

    // The text shows with no categories, no sets, or no value above zero.
    emptyText_->setVisible(highest == 0);
    emptyText_->setGeometry(rect());
    viewport()->update();
}

void TBarChart::LabelCategories()
{
    auto* axis = qobject_cast<QBarCategoryAxis*>(chart_->axes(Qt::Horizontal).value(0));
    const int count = static_cast<int>(categories_.size());
    if (axis == nullptr || count == 0) return;
    // Every label where each has room, else every second, third, ... one.
    const QFontMetrics metrics(axis->labelsFont());
    int widest = 0;
    for (const QString& label : categories_) widest = std::max(widest, metrics.horizontalAdvance(label));
    const double room = std::max(1.0, chart_->plotArea().width());
    // For 24 hours, labels at most 30 px wide and 500 px of room: 24 × 38 / 500 = 1.82, rounded up
    // to 2, so every second label shows. The step is clamped to between 1 and the category count.
    const int step = std::clamp(static_cast<int>(std::ceil(count * (widest + 8) / room)), 1, count);
    // An unchanged step leaves the axis alone, so repeated plot-area changes at the same width do
    // not rebuild it.
    if (step == labelledStep_) return;
    labelledStep_ = step;
    QStringList labels;
    // Places 0, step, 2 × step and so on keep their names; the others get empty texts, made
    // distinct like the rest.
    for (int place = 0; place < count; ++place) labels << Distinct(place % step == 0 ? categories_[place] : QString(), place);
    axis->clear();
    axis->append(labels);
}

int64_t TBarChart::Value(int set, int category) const
{
    const QList<QBarSet*> sets = series_->barSets();
    if (set < 0 || set >= sets.size() || category < 0 || category >= categories_.size()) return 0;
    // The value is read at the category's place, which undoes the reversal of lying bars; QBarSet
    // stores qreal, so the cast back drops any fraction.
    return static_cast<int64_t>(sets[set]->at(Place(category)));
}

QPoint TBarChart::CategoryPoint(int category) const
{
    const QList<QBarSet*> sets = series_->barSets();
    if (sets.isEmpty() || category < 0 || category >= categories_.size()) return {};
    const int place = Place(category);
    // Half the bar's value is the middle of its length; a negative bar is taken at zero.
    const double value = std::max(sets.front()->at(place) / 2.0, 0.0);
    // The first set's bar is left of (or below) the middle when there are several.
    const double offset = sets.size() > 1 ? -series_->barWidth() / (2.0 * static_cast<double>(sets.size())) : 0.0;
    const QPointF at = bars_ == Qt::Vertical ? QPointF(place + offset, value) : QPointF(value, place + offset);
    // mapToPosition gives chart coordinates; these go to the scene, then to this view's
    // coordinates.
    const QPointF scene = chart_->mapToScene(chart_->mapToPosition(at, series_));
    return mapFromScene(scene);
}

void TBarChart::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    // Keeps the empty text covering the whole view at every size.
    emptyText_->setGeometry(rect());
}

void TBarChart::drawForeground(QPainter* painter, const QRectF& rect)
{
    QChartView::drawForeground(painter, rect);
    // Only lying bars get values drawn at their ends, and only from the first set.
    if (bars_ != Qt::Horizontal || series_->barSets().isEmpty()) return;
    // Each lying bar's volume at its end, in the grids' short form.
    painter->save();
    painter->setFont(ViewerFont(11));
    painter->setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(painter->font());
    const QBarSet* set = series_->barSets().front();
    for (int place = 0; place < set->count(); ++place) {
        const double value = set->at(place);
        // Bars of zero or less get no label.
        if (value <= 0) continue;
        const QPointF end = chart_->mapToScene(chart_->mapToPosition(QPointF(value, place), series_));
        // The text starts 4 px past the bar's end and is lowered by half the font's ascent, so it
        // sits centred on the bar's middle line.
        painter->drawText(QPointF(end.x() + 4, end.y() + metrics.ascent() / 2.0 - 1), FormatVolume(static_cast<int64_t>(value)));
    }
    painter->restore();
}
