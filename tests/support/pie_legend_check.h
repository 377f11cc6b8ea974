// Whether a statistics pie's legend lets a person read every entry: reachable, whole or shortened with its tooltip, beside the pie.
#pragma once

#include "viewer/frame/statistics_pie.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QListWidget>
#include <QScrollBar>

#include <string>
#include <vector>

// What keeps a row of the bar chart shown in place of a pie from being read, one line each; none
// when the bars cover the pie's place, every row has its bar and its name with its share beside it,
// and the title gives the rest's share.
inline std::vector<std::string> BarFaults(TStatisticsPie& pie, const std::vector<TPieSlice>& slices)
{
    std::vector<std::string> faults;
    const auto fault = [&faults](const QString& text) { faults.push_back(text.toStdString()); };
    const QChartView& bars = pie.Bars();
    if (!bars.isVisible()) return {"bars hidden"};
    if (bars.geometry() != pie.rect()) fault(QStringLiteral("the bars do not cover the pie"));
    if (pie.Legend().isVisible()) fault(QStringLiteral("the pie's legend shows over the bars"));
    auto* rows = qobject_cast<QBarCategoryAxis*>(bars.chart()->axes(Qt::Vertical).value(0));
    if (rows == nullptr) return {"no row axis"};
    QStringList expected;
    const TPieSlice* rest = nullptr;
    for (auto slice = slices.rbegin(); slice != slices.rend(); ++slice) {
        if (slice->Other) rest = &*slice;
        else expected << slice->Label + QStringLiteral("  ") + PercentText(slice->Percent);
    }
    if (rows->labelsTruncated()) fault(QStringLiteral("row names cut short"));
    if (rows->categories() != expected) fault(QStringLiteral("rows %1, not %2").arg(rows->categories().join('|'), expected.join('|')));
    if (rest == nullptr || !bars.chart()->title().contains(PercentText(rest->Percent)))
        fault(QStringLiteral("the title \"%1\" does not give the rest's share").arg(bars.chart()->title()));
    const QRectF plot = bars.chart()->plotArea();
    if (plot.height() < expected.size() * 8.0) fault(QStringLiteral("%1 rows in %2 pixels").arg(expected.size()).arg(plot.height()));
    return faults;
}

// What keeps an entry of the shown pie's legend from being read, one line each; none when every
// entry can be scrolled into view inside the legend, its text fits the legend's width (or ends in
// "…" with the label whole in its tooltip), and the legend lies inside the pie's frame, right of
// the pie itself. A pie shown as bars (mostly "其他") is checked as BarFaults checks it.
inline std::vector<std::string> LegendFaults(TStatisticsPie& pie, const std::vector<TPieSlice>& slices = {})
{
    std::vector<std::string> faults;
    const auto fault = [&faults](const QString& text) { faults.push_back(text.toStdString()); };
    QCoreApplication::processEvents();
    if (pie.ShowsBars()) return BarFaults(pie, slices);
    auto* legend = pie.findChild<QListWidget*>(QStringLiteral("PieLegend"));
    if (legend == nullptr) return {"no legend"};
    if (!legend->isVisible()) return {"legend hidden"};
    const QRect place = legend->geometry();
    if (!pie.rect().contains(place))
        fault(QStringLiteral("legend %1,%2 %3x%4 outside the pie's %5x%6")
                  .arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height()).arg(pie.width()).arg(pie.height()));
    const QRectF plot = pie.Chart().plotArea();
    if (plot.right() > place.left() + 1) fault(QStringLiteral("the pie's area reaches %1, the legend starts at %2").arg(plot.right()).arg(place.left()));
    if (legend->font().pixelSize() < TStatisticsPie::kLegendSmallestText) fault(QStringLiteral("text of %1 pixels").arg(legend->font().pixelSize()));

    const QFontMetrics metrics(legend->font());
    const QRect viewport = legend->viewport()->rect();
    for (int row = 0; row < legend->count(); ++row) {
        QListWidgetItem* item = legend->item(row);
        const QString whole = item->data(Qt::UserRole).toString();
        legend->scrollToItem(item);
        QCoreApplication::processEvents();
        const QRect entry = legend->visualItemRect(item);
        if (entry.top() < viewport.top() || entry.bottom() > viewport.bottom())
            fault(QStringLiteral("\"%1\" out of reach: rows %2..%3 in a view of %4").arg(whole).arg(entry.top()).arg(entry.bottom()).arg(viewport.height()));
        const int textRight = pie.LegendTextLeft() + metrics.horizontalAdvance(item->text());
        if (textRight > viewport.width())
            fault(QStringLiteral("\"%1\" cut: its text ends at %2 in a view %3 wide").arg(item->text()).arg(textRight).arg(viewport.width()));
        if (item->text() != whole) {
            // The tooltip's first line is the slice's whole label, the end of the entry's text.
            const QString label = item->toolTip().section(QLatin1Char('\n'), 0, 0);
            if (!item->text().endsWith(QChar(0x2026)) || label.isEmpty() || !whole.endsWith(label))
                fault(QStringLiteral("\"%1\" shortened to \"%2\" without its tooltip (\"%3\")").arg(whole, item->text(), item->toolTip()));
        }
    }
    legend->scrollToTop();
    return faults;
}
