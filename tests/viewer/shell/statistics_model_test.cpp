// Tests of the statistics model: display text beside raw values, and the title-click sort rules.
#include "viewer/query/statistics_model.h"
#include "support/qt_application.h"
#include "support/viewer_fixture.h"
#include "viewer/shell/test_queries.h"
#include "viewer/query/value_format.h"

#include <gtest/gtest.h>

namespace {

// SetUp seeds five senders over two days. Run queries a date range and hands the resulting table
// to the model. Addresses lists the raw values of column 0 in the model's current row order, so
// sorting and filtering can be compared as plain lists.
class StatisticsModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Volumes rank the senders 9, 10, 2 by the statement's own order.
        fixture.AddTraffic({"2026/03/01", "192.168.0.9", "00-00-00-00-00-09", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 3000, 3});
        fixture.AddTraffic({"2026/03/01", "192.168.0.10", "00-00-00-00-00-10", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 2000, 2});
        fixture.AddTraffic({"2026/03/01", "192.168.0.2", "00-00-00-00-00-02", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 1000, 1});
        // The second day's senders carry only 5 and 4 bytes, so by volume they rank after the
        // first day's three. Their address endings, 100 and 1, tell numeric address order apart
        // from text order.
        fixture.AddTraffic({"2026/03/02", "192.168.0.100", "00-00-00-00-01-00", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 5, 1});
        fixture.AddTraffic({"2026/03/02", "192.168.0.1", "00-00-00-00-00-01", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 4, 1});
    }

    void Run(const char* from, const char* to)
    {
        // Only the table is replaced. The later tests show that the title sort and the filter both
        // survive this call.
        model.SetTable(TSendersQuery(from, to).Run(database).Table);
    }
    std::vector<std::string> Addresses() const
    {
        std::vector<std::string> addresses;
        for (int row = 0; row < model.rowCount(); ++row)
            addresses.push_back(model.index(row, 0).data(TStatisticsModel::RawValueRole).toString().toStdString());
        return addresses;
    }

    // Declared first because members are built in declaration order, which creates the application
    // before any other member.
    QCoreApplication& application = TestApplication();
    TViewerFixture fixture;
    // Opened when the fixture object is built, before SetUp adds traffic. Each Run still sees the
    // rows added afterwards.
    TTrafficStore database{fixture.Path(), {TStoreMode::Viewer}};
    TStatisticsModel model;
};

using TAddresses = std::vector<std::string>;

TEST_F(StatisticsModelTest, ShowsFormattedTextAndKeepsRawValues)
{
    Run("2026/03/01", "2026/03/01");
    ASSERT_EQ(model.rowCount(), 3);
    // Four columns: the address, then three calculated ones, which the tooltip test shows are the
    // host name (1), the volume (2) and the packets (3).
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "IP");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "流量");
    EXPECT_EQ(model.index(0, 2).data().toString(), FormatCount(3000));
    EXPECT_EQ(model.index(0, 2).data(TStatisticsModel::RawValueRole).toLongLong(), 3000);
    EXPECT_EQ(model.index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    // Row 3 and column 4 lie just past the data, and both give an invalid variant rather than
    // failing.
    EXPECT_FALSE(model.index(3, 0).data().isValid());
    EXPECT_FALSE(model.index(0, 4).data().isValid());
}

TEST_F(StatisticsModelTest, CalculatedColumnsDoNotSort)
{
    Run("2026/03/01", "2026/03/01");
    // Each click on a calculated column returns false and must leave the query's order untouched.
    for (int column : {1, 2, 3}) {
        EXPECT_FALSE(model.TitleClicked(column)) << column;
        EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.9", "192.168.0.10", "192.168.0.2"}));
    }
    EXPECT_EQ(model.SortDirection(), TStatisticsModel::TSortDirection::None);
}

TEST_F(StatisticsModelTest, DirectionAlternatesPerDataSetAndAddressesSortNumerically)
{
    Run("2026/03/01", "2026/03/01");
    // The first click sorts descending and compares addresses numerically, giving 10, 9, 2 by last
    // part. Compared as text, they would come out 9, 2, 10.
    ASSERT_TRUE(model.TitleClicked(0));
    EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.10", "192.168.0.9", "192.168.0.2"}));
    ASSERT_TRUE(model.TitleClicked(0));
    EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.2", "192.168.0.9", "192.168.0.10"}));
    // A click on a calculated title in between changes neither order nor direction.
    EXPECT_FALSE(model.TitleClicked(2));
    EXPECT_EQ(model.SortDirection(), TStatisticsModel::TSortDirection::Ascending);
    // The direction flips on every accepted click, so after ascending comes descending.
    ASSERT_TRUE(model.TitleClicked(0));
    EXPECT_EQ(model.SortDirection(), TStatisticsModel::TSortDirection::Descending);
}

TEST_F(StatisticsModelTest, RerunKeepsTheClickedOrder)
{
    Run("2026/03/01", "2026/03/01");
    model.TitleClicked(0);   // descending
    model.TitleClicked(0);   // ascending
    // The wider range brings in two new senders. The kept ascending title sort places them by
    // number, with 1 first and 100 last.
    Run("2026/03/01", "2026/03/02");
    EXPECT_EQ(model.SortField(), "u_localip");
    EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.1", "192.168.0.2", "192.168.0.9", "192.168.0.10", "192.168.0.100"}));
}

// IPv4 senders first, then IPv6 ones, each family in numeric order, by either kind of sort.
TEST_F(StatisticsModelTest, AddressesSortWithinEachFamily)
{
    // Five senders on a third day: one IPv4 and four IPv6. Numerically ::9 < ::a (10) < ::10 (16)
    // < the address with a nonzero earlier group. Compared as text, "::10" would sort before
    // "::9".
    for (const char* address : {"2001:db8::10", "2001:db8::9", "2001:db8:0:0:1::", "10.0.0.1", "2001:db8::a"})
        fixture.AddTraffic({"2026/03/03", address, "00-00-00-00-00-09", "8.8.8.8", "AA-AA-AA-AA-AA-AA", "6", "80", 3000, 3});
    Run("2026/03/03", "2026/03/03");
    const TAddresses ascending{"10.0.0.1", "2001:db8::9", "2001:db8::a", "2001:db8::10", "2001:db8:0:0:1::"};
    // On the address column the first SortColumn gives ascending order, while on the volume column
    // below it gives largest first.
    ASSERT_TRUE(model.SortColumn(0));
    EXPECT_EQ(Addresses(), ascending);
    ASSERT_TRUE(model.TitleClicked(0));   // descending
    EXPECT_EQ(Addresses(), TAddresses(ascending.rbegin(), ascending.rend()));
}


TEST_F(StatisticsModelTest, AnyColumnSortsUntilTheNextRowsNumbersAsNumbers)
{
    Run("2026/03/01", "2026/03/02");
    // Volumes 3000, 2000, 1000, 5, 4: as text "5" would come before "3000".
    ASSERT_TRUE(model.SortColumn(2));
    EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.9", "192.168.0.10", "192.168.0.2", "192.168.0.100", "192.168.0.1"}));
    ASSERT_TRUE(model.SortColumn(2));   // the same column again: the other way
    EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.1", "192.168.0.100", "192.168.0.2", "192.168.0.10", "192.168.0.9"}));
    ASSERT_TRUE(model.ShownSort().has_value());
    EXPECT_EQ(model.ShownSort()->Column, 2);
    EXPECT_EQ(model.ShownSort()->Order, Qt::AscendingOrder);
    // There is no column 9, so the call is refused.
    EXPECT_FALSE(model.SortColumn(9));

    // The next rows come in the query's order: this sort is not the data set's title sort.
    Run("2026/03/01", "2026/03/02");
    EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.9", "192.168.0.10", "192.168.0.2", "192.168.0.100", "192.168.0.1"}));
    EXPECT_FALSE(model.ShownSort().has_value());
}

TEST_F(StatisticsModelTest, ResetOrderBringsBackTheQueryOrderAfterEitherSort)
{
    Run("2026/03/01", "2026/03/01");
    // ranked is the query's own order, largest volume first, and is the order ResetOrder must
    // restore.
    const TAddresses ranked = Addresses();
    for (const bool titleSort : {true, false}) {
        if (titleSort) {
            model.TitleClicked(0);
        } else {
            model.SortColumn(2);   // largest first: the query's own order
            // The second call reverses the sort to smallest first, so the order now differs from
            // ranked and the reset has something to undo.
            model.SortColumn(2);
        }
        ASSERT_NE(Addresses(), ranked);
        // ResetOrder clears both kinds of sort: the title sort's direction and the column sort
        // shown in the header.
        model.ResetOrder();
        EXPECT_EQ(Addresses(), ranked);
        EXPECT_EQ(model.SortDirection(), TStatisticsModel::TSortDirection::None);
        EXPECT_FALSE(model.ShownSort().has_value());
    }
    // Nor does a re-run bring the title sort back.
    Run("2026/03/01", "2026/03/01");
    EXPECT_EQ(Addresses(), ranked);
}

TEST_F(StatisticsModelTest, TheFilterKeepsRowsWhoseTextHoldsItAndMapsThemToTheQueryRows)
{
    Run("2026/03/01", "2026/03/02");
    const struct {
        const char* Filter;
        TAddresses Shown;
    } cases[] = {
        {"", {"192.168.0.9", "192.168.0.10", "192.168.0.2", "192.168.0.100", "192.168.0.1"}},
        {"0.10", {"192.168.0.10", "192.168.0.100"}},
        {"  .9 ", {"192.168.0.9"}},
        {"3000", {}},   // numbers are not searched
        {"no such host", {}},
    };
    // The filter is matched against the rows' text and trimmed first, so "  .9 " acts as ".9".
    // "0.10" matches both the sender ending in 10 and the one ending in 100. Volumes are not
    // searched, so "3000" matches nothing.
    for (const auto& c : cases) {
        model.SetFilter(QString::fromLatin1(c.Filter));
        EXPECT_EQ(Addresses(), c.Shown) << c.Filter;
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.Table().Value(model.TableRow(row), "u_localip").toString().toStdString(), c.Shown[row]);
        // For the index one past the last shown row, TableRow returns the table's RowCount, a
        // past-the-end value.
        EXPECT_EQ(model.TableRow(model.rowCount()), model.Table().RowCount()) << "past the rows: none";
    }
    // A filter stays with the next rows.
    model.SetFilter("0.1");
    Run("2026/03/01", "2026/03/01");
    // Of the first day's senders, only the one ending in 10 contains "0.1", so the kept filter
    // leaves just that row.
    EXPECT_EQ(Addresses(), (TAddresses{"192.168.0.10"}));
}

TEST_F(StatisticsModelTest, TooltipsGiveTheWholeTextAndAVolumesShortFormAndShare)
{
    fixture.AddLocalHost("192.168.0.9", "00-00-00-00-00-09", "a-very-long-host-name.branch.example.org");
    Run("2026/03/01", "2026/03/01");   // 3000 of 6000 bytes, then 2000 and 1000
    EXPECT_EQ(model.index(0, 1).data(Qt::ToolTipRole).toString(), "a-very-long-host-name.branch.example.org");
    // The share is the row's volume over the total: 3000 of 6000 is 50.00 %, and 1000 of 6000 is
    // 100 / 6, shown as 16.67 %.
    EXPECT_EQ(model.index(0, 2).data(Qt::ToolTipRole).toString(), FormatVolume(3000) + "  (" + FormatDecimals(50.0, 2) + " %)");
    EXPECT_EQ(model.index(2, 2).data(Qt::ToolTipRole).toString(), FormatVolume(1000) + "  (" + FormatDecimals(100.0 / 6, 2) + " %)");
    EXPECT_FALSE(model.index(0, 3).data(Qt::ToolTipRole).isValid()) << "packets have no volume tip";
    // Row 1, the 2000-byte sender, has no host entry, so its name cell is empty and has no
    // tooltip.
    EXPECT_FALSE(model.index(1, 1).data(Qt::ToolTipRole).isValid()) << "an empty name has no tip";
}

}
