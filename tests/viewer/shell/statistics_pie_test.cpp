// Tests of the statistics pie: marks only on slices of 2 % or more, every legend entry readable, the empty text.
#include "viewer/frame/slice_palette.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/frame/viewer_fonts.h"
#include "support/pie_legend_check.h"
#include "support/widget_application.h"

#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLegend>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>

namespace {

TEST(StatisticsPieTest, SmallSlicesHaveNoMarkButEveryEntryIsInTheLegend)
{
    WidgetApplication();
    TStatisticsPie pie(QStringLiteral("流量統計圖"));
    pie.resize(600, 243);
    pie.show();
    const std::vector<TPieSlice> slices = {
        {"big", 900, 90.0}, {"two", 20, 2.0}, {"small", 15, 1.5}, {"tiny", 5, 0.5}, {"sixth", 60, 6.0},
    };
    pie.Fill(slices);
    QApplication::processEvents();
    ASSERT_EQ(pie.Series().count(), 5);
    const bool marked[] = {true, true, false, false, true};
    const QListWidget& legend = pie.Legend();
    ASSERT_EQ(legend.count(), 5);
    for (int i = 0; i < 5; ++i) {
        const QListWidgetItem& entry = *legend.item(i);
        EXPECT_EQ(pie.Series().slices()[i]->isLabelVisible(), marked[i]) << slices[i].Label.toStdString();
        // The legend keeps every share, its square in the slice's colour, and the slice's tooltip.
        EXPECT_EQ(entry.data(Qt::UserRole).toString(), PercentText(slices[i].Percent) + " " + slices[i].Label);
        EXPECT_EQ(entry.data(Qt::DecorationRole).value<QColor>(), pie.Series().slices()[i]->color());
        EXPECT_EQ(entry.toolTip(), pie.Series().slices()[i]->property("tip").toString());
        EXPECT_TRUE(entry.toolTip().startsWith(slices[i].Label + "\n")) << entry.toolTip().toStdString();
    }
    EXPECT_TRUE(legend.isVisible());
    EXPECT_FALSE(pie.Chart().legend()->isVisible());   // ours stands in for Qt's
    EXPECT_FALSE(pie.EmptyText().isVisible());
    EXPECT_TRUE(LegendFaults(pie).empty());
}

// Pointing at a legend entry pulls its slice out of the pie; leaving the legend puts it back.
TEST(StatisticsPieTest, HoveringALegendEntryPullsOutItsSlice)
{
    WidgetApplication();
    TStatisticsPie pie(QStringLiteral("流量統計圖"));
    pie.resize(600, 243);
    pie.show();
    pie.Fill({{"a", 50, 50.0}, {"b", 30, 30.0}, {"c", 20, 20.0}});
    auto* legend = pie.findChild<QListWidget*>(QStringLiteral("PieLegend"));
    ASSERT_NE(legend, nullptr);
    const auto exploded = [&pie] {
        std::vector<bool> out;
        for (const QPieSlice* slice : pie.Series().slices()) out.push_back(slice->isExploded());
        return out;
    };
    emit legend->itemEntered(legend->item(1));
    EXPECT_EQ(exploded(), (std::vector<bool>{false, true, false}));
    emit legend->itemEntered(legend->item(2));
    EXPECT_EQ(exploded(), (std::vector<bool>{false, false, true}));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(legend->viewport(), &leave);
    EXPECT_EQ(exploded(), (std::vector<bool>{false, false, false}));
}

// A run of small slices is marked only where its marks have room; big slices always are.
TEST(StatisticsPieTest, MarksOfNeighbouringSmallSlicesNeverPileUp)
{
    const struct {
        const char* name;
        std::vector<double> percents;
        std::vector<bool> marked;
    } cases[] = {
        {"apart", {50, 30, 20}, {true, true, true}},
        {"under the smallest", {97, 1.9, 1.1}, {true, false, false}},
        // Ten slices of 3 % (10.8 degrees each): every second one.
        {"a run of 3 %", {70, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
         {true, true, false, true, false, true, false, true, false, true, false}},
        // The last slice sits just before the first one going round.
        {"round to the first", {3, 94, 3}, {true, true, false}},
        {"a big one after a small one", {2.5, 40, 57.5}, {true, true, true}},
    };
    for (const auto& c : cases) {
        std::vector<TPieSlice> slices;
        for (const double percent : c.percents) slices.push_back({QStringLiteral("s"), 1, percent});
        EXPECT_EQ(MarkedSlices(slices, TStatisticsPie::kSmallestMarked, TStatisticsPie::kMarkSpacing), c.marked) << c.name;
    }
}

TEST(StatisticsPieTest, ManyEntriesShrinkTheLegendTextAndNoSliceSaysSo)
{
    WidgetApplication();
    TStatisticsPie pie(QStringLiteral("流量統計圖"));
    pie.resize(600, 243);
    pie.show();
    pie.Fill({{"one", 1, 100.0}});
    QApplication::processEvents();
    EXPECT_EQ(pie.Legend().font().pixelSize(), TStatisticsPie::kLegendLargestText);
    std::vector<TPieSlice> many;
    for (int i = 0; i < 12; ++i) many.push_back({QStringLiteral("host-%1").arg(i), 10, 100.0 / 12});
    pie.Fill(many);
    QApplication::processEvents();
    EXPECT_LT(pie.Legend().font().pixelSize(), TStatisticsPie::kLegendLargestText);
    EXPECT_TRUE(LegendFaults(pie).empty());

    pie.Fill({});
    EXPECT_TRUE(pie.EmptyText().isVisible());
    EXPECT_EQ(pie.EmptyText().text(), "此期間無資料");
    EXPECT_FALSE(pie.Legend().isVisible());
    EXPECT_FALSE(pie.Chart().legend()->isVisible());
}

// Every entry can be read at the sizes the windows give their pies at 1024x768 and in smaller
// ones: a list too long for the height scrolls, a text too wide ends in "…" with its tooltip.
TEST(StatisticsPieTest, EveryLegendEntryIsReachableAndNoneIsCut)
{
    WidgetApplication();
    const QString longEnglish = QStringLiteral("printer-second-floor.accounting.example.com");
    const QString longChinese = QStringLiteral("會計部第二樓層東側走廊的彩色雷射印表機與掃描器");
    const struct {
        const char* name;
        QSize size;
        int entries;
        QString label;
        bool scrolls;
        bool shortened;
    } cases[] = {
        {"drill-down, eleven addresses", {600, 243}, 11, QStringLiteral("192.168.100.200"), false, false},
        {"drill-down, long English names", {600, 243}, 11, longEnglish, false, true},
        {"drill-down, long Chinese names", {600, 243}, 11, longChinese, false, true},
        {"narrow pie", {320, 243}, 11, QStringLiteral("10.0.0.1"), false, false},
        {"short pie scrolls", {600, 160}, 11, QStringLiteral("10.0.0.1"), true, false},
        {"short and narrow", {260, 140}, 11, longEnglish, true, true},
        {"a ranking's tall pie", {800, 420}, 20, longChinese, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStatisticsPie pie(QStringLiteral("流量統計圖"));
        pie.resize(c.size);
        pie.show();
        std::vector<TPieSlice> slices;
        for (int i = 0; i < c.entries; ++i) slices.push_back({QStringLiteral("%1 %2").arg(c.label).arg(i), 10, 100.0 / c.entries});
        pie.Fill(slices);
        const std::vector<std::string> faults = LegendFaults(pie);
        EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
        ASSERT_EQ(pie.Legend().count(), c.entries);
        EXPECT_EQ(pie.Legend().verticalScrollBar()->isVisible(), c.scrolls);
        EXPECT_EQ(pie.Legend().item(0)->text() != pie.Legend().item(0)->data(Qt::UserRole).toString(), c.shortened);
    }
}

// Every slice shown has a colour of its own, however many there are; none is white or near it;
// the rest ("其他") is grey, and no other slice is.
TEST(StatisticsPieTest, SliceColoursNeverRepeatAndTheRestIsGrey)
{
    WidgetApplication();
    for (const int count : {1, 12, 13, 25, 60, 200}) {
        SCOPED_TRACE(count);
        std::vector<TPieSlice> slices;
        for (int i = 0; i < count; ++i) slices.push_back({QStringLiteral("host-%1").arg(i), 10, 40.0 / count});
        slices.push_back({QStringLiteral("其他"), 15, 60.0, true});
        const std::vector<QColor> colours = SliceColours(slices);
        ASSERT_EQ(colours.size(), slices.size());
        EXPECT_EQ(colours.back(), kOtherSliceColour);
        for (int i = 0; i < count; ++i) {
            EXPECT_GT(colours[i].lightnessF(), 0.0) << i;
            EXPECT_LT(colours[i].lightnessF(), 0.85) << i << " is near white: " << colours[i].name().toStdString();
            EXPECT_GT(colours[i].hslSaturationF(), 0.3) << i << " is grey: " << colours[i].name().toStdString();
            for (int j = i + 1; j < count; ++j) EXPECT_NE(colours[i], colours[j]) << i << " and " << j;
        }
    }
    // The pie paints each slice and its legend square in that colour.
    TStatisticsPie pie(QStringLiteral("流量統計圖"));
    pie.resize(600, 300);
    pie.show();
    std::vector<TPieSlice> slices;
    for (int i = 0; i < 14; ++i) slices.push_back({QStringLiteral("host-%1").arg(i), 10, 70.0 / 14});
    slices.push_back({QStringLiteral("其他"), 30, 30.0, true});
    pie.Fill(slices);
    const std::vector<QColor> colours = SliceColours(slices);
    ASSERT_EQ(pie.Series().count(), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(pie.Series().slices()[i]->color(), colours[i]) << i;
        EXPECT_EQ(pie.Legend().item(i)->data(Qt::DecorationRole).value<QColor>(), colours[i]) << i;
    }
}

// A page whose rest is more than half of the pie shows its rows as bars, largest on top, each
// with its share; up to half, the pie stays.
TEST(StatisticsPieTest, APieMostlyOfTheRestBecomesABarChartOfItsRows)
{
    WidgetApplication();
    const struct {
        const char* name;
        double rest;
        bool bars;
    } cases[] = {{"no rest", 0.0, false}, {"rest of half", 50.0, false}, {"rest just over half", 50.5, true}, {"rest of 96 %", 96.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStatisticsPie pie(QStringLiteral("流量統計圖"));
        pie.resize(600, 300);
        pie.show();
        std::vector<TPieSlice> slices{{"10.0.0.1", 60, (100.0 - c.rest) * 0.6}, {"10.0.0.2", 40, (100.0 - c.rest) * 0.4}};
        if (c.rest > 0) slices.push_back({QStringLiteral("其他"), 100, c.rest, true});
        pie.Fill(slices);
        QApplication::processEvents();
        EXPECT_EQ(pie.ShowsBars(), c.bars);
        EXPECT_EQ(pie.Bars().isVisible(), c.bars);
        EXPECT_EQ(pie.Legend().isVisible(), !c.bars);
        EXPECT_EQ(pie.Series().count(), c.bars ? 0 : static_cast<int>(slices.size()));
        if (!c.bars) continue;
        EXPECT_TRUE(BarFaults(pie, slices).empty()) << testing::PrintToString(BarFaults(pie, slices));
        const QChart& chart = *pie.Bars().chart();
        ASSERT_EQ(chart.series().size(), 1);
        auto* rows = qobject_cast<QBarCategoryAxis*>(chart.axes(Qt::Vertical).value(0));
        ASSERT_NE(rows, nullptr);
        // A horizontal bar chart draws its first category at the bottom: the largest is last.
        EXPECT_EQ(rows->categories(), (QStringList{"10.0.0.2  " + PercentText(slices[1].Percent), "10.0.0.1  " + PercentText(slices[0].Percent)}));
        EXPECT_TRUE(chart.title().contains(PercentText(c.rest))) << chart.title().toStdString();
        const auto* series = qobject_cast<const QAbstractBarSeries*>(chart.series()[0]);
        ASSERT_EQ(series->barSets().size(), 1);
        EXPECT_DOUBLE_EQ(series->barSets()[0]->at(1), slices[0].Percent);
        // The next page with a small rest is a pie again.
        pie.Fill({{"10.0.0.3", 80, 80.0}, {QStringLiteral("其他"), 20, 20.0, true}});
        EXPECT_FALSE(pie.ShowsBars());
        EXPECT_EQ(pie.Series().count(), 2);
    }
}

// Percentages read the same everywhere: two decimals and one blank before the sign.
TEST(StatisticsPieTest, PercentagesHaveTwoDecimalsAndABlankBeforeTheSign)
{
    const struct {
        double percent;
        const char* text;
    } cases[] = {{0.0, "0.00 %"}, {5.555, "5.55 %"}, {5.6, "5.60 %"}, {60.0, "60.00 %"}, {100.0, "100.00 %"}, {0.004, "0.00 %"}};
    for (const auto& c : cases) EXPECT_EQ(PercentText(c.percent).toStdString(), c.text) << c.percent;
}

// One face for the windows' text: the desktop's sans-serif in English, a CJK sans-serif before the
// Ming face in Chinese; in both, the digits of the grids share one width.
TEST(ViewerFontTest, OneSansSerifPerLanguageWithDigitsOfOneWidth)
{
    WidgetApplication();
    const QString desktop = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    EXPECT_EQ(ViewerFontFamilies("en"), QStringList{desktop});
    EXPECT_EQ(ViewerFontFamilies("zh_TW"), (QStringList{desktop, "Noto Sans CJK TC", "AR PL UMing TW"}));
    for (const char* language : {"en", "zh_TW"}) {
        SCOPED_TRACE(language);
        SetViewerFontLanguage(language);
        const QFont font = ViewerFont(13);
        EXPECT_EQ(font.families(), ViewerFontFamilies(language));
        // Latin text is drawn in the desktop's face in both languages.
        EXPECT_EQ(QFontInfo(font).family(), desktop);
        const QFontMetrics metrics(font);
        for (const QChar digit : QStringLiteral("123456789")) EXPECT_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance('0')) << digit.toLatin1();
    }
    SetViewerFontLanguage("zh_TW");
}

}
