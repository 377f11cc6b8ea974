// Tests of the statistics pie: marks only on slices of 2 % or more, every legend entry, dark edges, the empty text.
#include "viewer/frame/statistics_pie.h"
#include "support/widget_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QLegendMarker>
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
        {"big", 900, 90.0}, {"two", 20, 2.0}, {"small", 15, 1.5}, {"tiny", 5, 0.5}, {"white", 60, 6.0},
    };
    pie.Fill(slices);
    QApplication::processEvents();
    ASSERT_EQ(pie.Series().count(), 5);
    const bool marked[] = {true, true, false, false, true};
    const QList<QLegendMarker*> markers = pie.Chart().legend()->markers(&pie.Series());
    ASSERT_EQ(markers.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pie.Series().slices()[i]->isLabelVisible(), marked[i]) << slices[i].Label.toStdString();
        // The legend keeps every share, and each square has a dark edge on the light legend.
        EXPECT_TRUE(markers[i]->label().endsWith(slices[i].Label)) << markers[i]->label().toStdString();
        EXPECT_TRUE(markers[i]->label().startsWith(PercentText(slices[i].Percent))) << markers[i]->label().toStdString();
        EXPECT_EQ(markers[i]->pen().color(), QColor(Qt::black));
        EXPECT_TRUE(markers[i]->isVisible());
    }
    EXPECT_TRUE(pie.Chart().legend()->isVisible());
    EXPECT_FALSE(pie.EmptyText().isVisible());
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
    const int few = pie.Chart().legend()->font().pixelSize();
    std::vector<TPieSlice> many;
    for (int i = 0; i < 12; ++i) many.push_back({QStringLiteral("host-%1").arg(i), 10, 100.0 / 12});
    pie.Fill(many);
    QApplication::processEvents();
    EXPECT_LT(pie.Chart().legend()->font().pixelSize(), few);
    EXPECT_GE(pie.Chart().legend()->font().pixelSize(), 8);

    pie.Fill({});
    EXPECT_TRUE(pie.EmptyText().isVisible());
    EXPECT_EQ(pie.EmptyText().text(), "此期間無資料");
    EXPECT_FALSE(pie.Chart().legend()->isVisible());
}

}
