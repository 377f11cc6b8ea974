// Tests of the date-and-time destination analysis window, offscreen: empty start, labels, LAN box, modes.
#include "support/query_wait.h"
#include "viewer/user/user_time_dest_window.h"
#include "viewer/frame/main_window.h"
#include "support/timed_traffic.h"
#include "support/widget_application.h"

#include <gtest/gtest.h>

namespace {

// All three traffic rows fall on this one day, so a different hour is the only way the tests reach
// an empty result.
constexpr const char* kDay = "2026/03/05";

class UserTimeDestWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        WidgetApplication();
        // Only port 443 gets a service name here, so the ICMP row shows "TYPE0" and port 137 falls
        // back to the collector's own name.
        fixture.ReplaceServices("('443','https')");
        AddTimedTraffic(fixture, {kDay, "08:10:00", "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "out", 700, 7, "6", "443"});
        AddTimedTraffic(fixture, {kDay, "08:20:00", "192.168.1.10", "00-11-22-33-44-55", "192.168.1.20", "00-11-22-33-44-66", "inout", 300, 3, "1", "0"});
        AddTimedTraffic(fixture, {kDay, "08:30:00", "192.168.1.20", "00-11-22-33-44-66", "192.168.1.10", "00-11-22-33-44-55", "inout", 50, 1, "17", "137"});
        // This local host entry supplies the "alice-pc" that st_name must show after ShowDetail.
        fixture.AddLocalHost("192.168.1.10", "00-11-22-33-44-55", "alice-pc");
        main = std::make_unique<Tfmmain>(fixture.Path());
        window = new Tfminsideusertimedest(*main);
        main->AddChild(window);
        // Waiting here lets the window's start-up queries settle, so the first test sees the empty
        // grid rather than a query still running.
        EXPECT_TRUE(WaitForQueries(*main));
    }

    // Reads the display text of every row in model order, so both the query's order and any later
    // title sort can be checked.
    std::vector<QString> Column(int column) const
    {
        std::vector<QString> texts;
        for (int row = 0; row < window->Model().rowCount(); ++row)
            texts.push_back(window->Model().data(window->Model().index(row, column)).toString());
        return texts;
    }

    TViewerFixture fixture;
    std::unique_ptr<Tfmmain> main;
    Tfminsideusertimedest* window = nullptr;
};

TEST_F(UserTimeDestWindowTest, StartsEmptyThenShowsTheHour)
{
    EXPECT_EQ(window->windowTitle(), "使用者日期時間目地IP分析");
    EXPECT_EQ(window->Model().rowCount(), 0);
    EXPECT_EQ(window->Model().headerData(0, Qt::Horizontal).toString(), "目地IP");
    EXPECT_FALSE(window->chk_lan->isChecked());

    window->ShowDetail(kDay, "08", "192.168.1.10", "00-11-22-33-44-55", TTrafficMode::Send, "0");
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window->st_name->text(), "alice-pc");
    EXPECT_EQ(window->st_date->text(), "2026/03/05 08時");
    EXPECT_EQ(window->FHour, "08");
    EXPECT_EQ(Column(0), (std::vector<QString>{"8.8.8.8", "192.168.1.20"}));
    EXPECT_EQ(Column(1), (std::vector<QString>{"TCP", "ICMP"}));
    EXPECT_EQ(Column(2), (std::vector<QString>{"https", "TYPE0"}));
    EXPECT_EQ(Column(3), (std::vector<QString>{"700", "300"}));

    // A calculated column sorts the rows shown, names as text; the address column keeps its
    // title sort, descending first, addresses as numbers.
    window->wwDBGridTitleButtonClick(2);
    EXPECT_EQ(Column(0), (std::vector<QString>{"192.168.1.20", "8.8.8.8"}));
    window->wwDBGridTitleButtonClick(0);
    EXPECT_EQ(Column(0), (std::vector<QString>{"192.168.1.20", "8.8.8.8"}));
    window->wwDBGridTitleButtonClick(0);
    EXPECT_EQ(Column(0), (std::vector<QString>{"8.8.8.8", "192.168.1.20"}));
}

TEST_F(UserTimeDestWindowTest, LanBoxRebuildsForTheSameUserAndHour)
{
    window->ShowDetail(kDay, "08", "192.168.1.10", "00-11-22-33-44-55", TTrafficMode::Send, "0");
    EXPECT_TRUE(WaitForQueries(*main));
    window->chk_lan->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(Column(0), std::vector<QString>{"192.168.1.20"});
    window->chk_lan->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(Column(0), (std::vector<QString>{"8.8.8.8", "192.168.1.20"}));

    // Receive mode ("rec", or any word but "send") lists who sent to the user.
    window->ShowDetail(kDay, "08", "192.168.1.10", "00-11-22-33-44-55", TTrafficMode::Receive, "0");
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(Column(0), std::vector<QString>{"192.168.1.20"});
    // Port 137 is not in ov_service: the collector's name for it.
    EXPECT_EQ(Column(2), std::vector<QString>{"NETBIOS-NAME"});
    // Hour 09 has no traffic, so the grid must empty rather than keep the hour 08 rows.
    window->ShowDetail(kDay, "09", "192.168.1.10", "00-11-22-33-44-55", TTrafficMode::Send, "0");
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window->Model().rowCount(), 0);
}

}
