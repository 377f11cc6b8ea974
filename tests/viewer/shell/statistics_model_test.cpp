// Tests of the statistics model: display text beside raw values, and the title-click sort rules.
#include "viewer/query/statistics_model.h"
#include "support/qt_application.h"
#include "support/viewer_fixture.h"
#include "viewer/shell/test_queries.h"
#include "viewer/query/value_format.h"

#include <gtest/gtest.h>

namespace {

class StatisticsModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Volumes rank the senders 9, 10, 2 by the statement's own order.
        fixture.AddTraffic({"2026/03/01", "192.168.0.9", "00-00-00-00-00-09", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 3000, 3});
        fixture.AddTraffic({"2026/03/01", "192.168.0.10", "00-00-00-00-00-10", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 2000, 2});
        fixture.AddTraffic({"2026/03/01", "192.168.0.2", "00-00-00-00-00-02", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 1000, 1});
        fixture.AddTraffic({"2026/03/02", "192.168.0.100", "00-00-00-00-01-00", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 5, 1});
        fixture.AddTraffic({"2026/03/02", "192.168.0.1", "00-00-00-00-00-01", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 4, 1});
    }

    void Run(const char* from, const char* to)
    {
        model.SetTable(TSendersQuery(from, to).Run(database).Table);
    }
    std::vector<std::string> Addresses() const
    {
        std::vector<std::string> addresses;
        for (int row = 0; row < model.rowCount(); ++row)
            addresses.push_back(model.index(row, 0).data(TStatisticsModel::RawValueRole).toString().toStdString());
        return addresses;
    }

    QCoreApplication& application = TestApplication();
    TViewerFixture fixture;
    TTrafficDatabase database{fixture.Path(), {TDatabaseMode::Viewer}};
    TStatisticsModel model;
};

using TAddresses = std::vector<std::string>;

TEST_F(StatisticsModelTest, ShowsFormattedTextAndKeepsRawValues)
{
    Run("2026/03/01", "2026/03/01");
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "IP");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "流量");
    EXPECT_EQ(model.index(0, 2).data().toString(), FormatCount(3000));
    EXPECT_EQ(model.index(0, 2).data(TStatisticsModel::RawValueRole).toLongLong(), 3000);
    EXPECT_EQ(model.index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_FALSE(model.index(3, 0).data().isValid());
    EXPECT_FALSE(model.index(0, 4).data().isValid());
}

TEST_F(StatisticsModelTest, CalculatedColumnsDoNotSort)
{
    Run("2026/03/01", "2026/03/01");
    for (int column : {1, 2, 3}) {
        EXPECT_FALSE(model.TitleClicked(column)) << column;
        EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.9", "192.168.0.10", "192.168.0.2"}));
    }
    EXPECT_EQ(model.SortDirection(), TStatisticsModel::TSortDirection::None);
}

TEST_F(StatisticsModelTest, DirectionAlternatesPerDataSetAndAddressesSortAsText)
{
    Run("2026/03/01", "2026/03/01");
    ASSERT_TRUE(model.TitleClicked(0));
    EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.9", "192.168.0.2", "192.168.0.10"}));
    ASSERT_TRUE(model.TitleClicked(0));
    EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.10", "192.168.0.2", "192.168.0.9"}));
    // A click on a calculated title in between changes neither order nor direction.
    EXPECT_FALSE(model.TitleClicked(2));
    EXPECT_EQ(model.SortDirection(), TStatisticsModel::TSortDirection::Ascending);
    ASSERT_TRUE(model.TitleClicked(0));
    EXPECT_EQ(model.SortDirection(), TStatisticsModel::TSortDirection::Descending);
}

TEST_F(StatisticsModelTest, RerunKeepsTheClickedOrder)
{
    Run("2026/03/01", "2026/03/01");
    model.TitleClicked(0);   // descending
    model.TitleClicked(0);   // ascending
    Run("2026/03/01", "2026/03/02");
    EXPECT_EQ(model.SortField(), "u_localip");
    EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.1", "192.168.0.10", "192.168.0.100", "192.168.0.2", "192.168.0.9"}));
}

}
