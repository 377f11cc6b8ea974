// Tests of the user interval window and its two drill-downs, offscreen, on the office fixture.
#include "support/held_query.h"
#include "support/query_wait.h"
#include "viewer/user/share_slices.h"
#include "viewer/user/user_windows.h"
#include "viewer/export/export_view.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/user/user_export_views.h"
#include "support/widget_application.h"
#include "viewer/user/user_fixture.h"
#include "support/temp_folder.h"
#include "support/pie_legend_check.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPieSeries>
#include <QPieSlice>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Records the boxes and answers Yes to every question.
class TRecordedMessages final : public TMessagePresenter {
public:
    int Present(const QString& /*caption*/, const QString& text, TMsgKind kind) override
    {
        asked.push_back(text);
        return kind == mkConfirm ? kIdYes : kIdOk;
    }
    std::vector<QString> asked;
};

const QDate kDay(2026, 3, 2);
const std::vector<QString> kUserFields = {"u_localip", "u_lmac", "lhost", "csendlen", "csendpacket"};
const std::vector<QString> kDestFields = {"u_remoteip", "csendlen", "csendpacket"};
const std::vector<QString> kServiceFields = {"u_stype", "u_sname", "csendlen", "csendpacket"};

// A busy user (192.168.1.50) with more than a page in both modes: sends to 25 addresses over 25
// services (TCP 2001 .. 2025) and receives from 15 addresses over 13 services (UDP 3001 .. 3012
// and TCP 443 for the rest), volumes falling with the number.
void AddBusyUser(TViewerFixture& fixture)
{
    for (int k = 1; k <= 25; ++k)
        fixture.AddTraffic({TOffice::kDay, "192.168.1.50", "00-11-22-33-44-50", "10.5.0." + std::to_string(k),
                            TOffice::kGatewayMac, "6", std::to_string(2000 + k), 5000 - k, 1});
    for (int k = 1; k <= 15; ++k)
        fixture.AddTraffic({TOffice::kDay, "10.6.0." + std::to_string(k), TOffice::kGatewayMac, "192.168.1.50", "00-11-22-33-44-50",
                            k <= 12 ? "17" : "6", k <= 12 ? std::to_string(3000 + k) : "443", 3000 - k, 1, "in"});
}

class UserWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        WidgetApplication();
        TOffice::Fill(fixture);
        AddBusyUser(fixture);
        main = std::make_unique<Tfmmain>(fixture.Path());
        main->resize(1200, 900);
        main->show();
        main->RegisterWindow<Tfminsideinuser>("N2");
    }
    void TearDown() override { main.reset(); }

    // The interval window from its menu item, showing the fixture's day.
    Tfminsideinuser& OpenInterval()
    {
        QAction* item = main->findChild<QAction*>("N2");
        EXPECT_TRUE(item != nullptr && item->isEnabled());
        item->trigger();
        EXPECT_TRUE(WaitForQueries(*main));
        auto* window = qobject_cast<Tfminsideinuser*>(main->ChildWindows().value(0));
        EXPECT_NE(window, nullptr);
        window->ed_startdate->setDate(kDay);
        window->ed_enddate->setDate(kDay);
        window->ToolButton6->click();
        EXPECT_TRUE(WaitForQueries(*main));
        return *window;
    }
    // Makes the row of that user the current one.
    static void Choose(Tfminsideinuser& window, const QString& ip)
    {
        const TStatisticsTable& rows = window.Model().Table();
        for (std::size_t row = 0; row < rows.RowCount(); ++row)
            if (rows.Value(row, "u_localip").toString() == ip) window.Grid().setCurrentIndex(window.Model().index(static_cast<int>(row), 0));
    }
    static QStringList Items(const QComboBox& box)
    {
        QStringList items;
        for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
        return items;
    }
    static std::vector<std::string> SliceLabels(const std::vector<TPieSlice>& slices)
    {
        std::vector<std::string> labels;
        for (const TPieSlice& slice : slices) labels.push_back(slice.Label.toStdString());
        return labels;
    }
    // The rows of an export view, as CSV.
    std::string Exported(std::vector<std::string> words)
    {
        QStringList arguments;
        for (const std::string& word : words) arguments << QString::fromStdString(word);
        arguments << "--db" << QString::fromStdString(fixture.Path());
        std::ostringstream out;
        std::ostringstream errors;
        const std::vector<TExportView> views = UserExportViews();
        EXPECT_EQ(RunExport(arguments, views, out, errors), kExportDone) << errors.str();
        return out.str();
    }
    static std::string Csv(const TStatisticsTable& table)
    {
        std::ostringstream out;
        WriteCsv(table, out);
        return out.str();
    }

    TRecordedMessages messages;
    TScopedMessagePresenter presenter{messages};
    TViewerFixture fixture;
    std::unique_ptr<Tfmmain> main;
};

TEST_F(UserWindowsTest, IntervalWindowInBothModesWithOneProtocolPie)
{
    Tfminsideinuser& window = OpenInterval();
    EXPECT_EQ(window.windowTitle(), "使用者統計");
    EXPECT_TRUE(window.ToolButton9->isEnabled());   // prints the users' report
    const TCells sent = Cells(window.Model().Table(), kUserFields);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], (std::vector<std::string>{"192.168.1.50", "00-11-22-33-44-50", "", "124675", "25"}));
    EXPECT_EQ(sent[3], (std::vector<std::string>{"192.168.1.10", "00-11-22-33-44-55", "accounting-pc", "24675", "325"}));
    EXPECT_EQ(Csv(window.Model().Table()), Exported({"--export", "users", "--from", "2026/03/02"}));
    // TCP, UDP and ICMP by volume, protocols 2 and 47 in one OTHER slice.
    const std::vector<std::string> protocols = {"TCP", "UDP", "ICMP", "OTHER"};
    EXPECT_EQ(SliceLabels(window.Slices()), protocols);
    EXPECT_EQ(window.Slices().back().Value, 10);

    window.rb_rec->click();
    EXPECT_TRUE(WaitForQueries(*main));
    const TCells received = Cells(window.Model().Table(), kUserFields);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[1], (std::vector<std::string>{"192.168.1.10", "00-11-22-33-44-55", "accounting-pc", "5300", "53"}));
    EXPECT_EQ(Csv(window.Model().Table()), Exported({"--export", "users", "--from", "2026/03/02", "--mode", "rec"}));
    EXPECT_EQ(SliceLabels(window.Slices()), protocols);

    // The calculated titles sort the rows shown: the name as text, the sums as numbers.
    QHeaderView* titles = window.Grid().horizontalHeader();
    const auto firstAddresses = [&] {
        std::vector<std::string> addresses;
        for (std::size_t row = 0; row < window.Model().Table().RowCount(); ++row)
            addresses.push_back(window.Model().Table().Value(row, "u_localip").toString().toStdString());
        return addresses;
    };
    const struct {
        int Column;
        std::vector<std::string> Order;
    } sorts[] = {
        {2, {"192.168.1.50", "192.168.1.30", "192.168.1.10"}},   // names: two empty, then accounting-pc
        {2, {"192.168.1.10", "192.168.1.50", "192.168.1.30"}},
        {3, {"192.168.1.50", "192.168.1.10", "192.168.1.30"}},   // 44880, 5300, 10: not as text
        {4, {"192.168.1.10", "192.168.1.50", "192.168.1.30"}},   // 53, 15, 1
    };
    for (const auto& sort : sorts) {
        titles->sectionClicked(sort.Column);
        EXPECT_EQ(firstAddresses(), sort.Order) << sort.Column;
    }
    titles->sectionClicked(0);
    EXPECT_EQ(window.Model().Table().Value(0, "u_localip").toString(), "192.168.1.50");   // descending text
    titles->sectionClicked(0);
    EXPECT_EQ(window.Model().Table().Value(0, "u_localip").toString(), "192.168.1.10");

    // A day without traffic: an empty grid and pie.
    window.ed_startdate->setDate(QDate(2026, 3, 20));
    window.ed_enddate->setDate(QDate(2026, 3, 20));
    window.ToolButton6->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window.Model().rowCount(), 0);
    EXPECT_TRUE(window.Slices().empty());
    EXPECT_EQ(window.Pie().Series().count(), 0);
}

// A host name with bidirectional control marks (anyone who answers a reverse lookup chooses it)
// cannot reorder what the grid, its tooltip, the drill-down's caption or a CSV shows: each mark is
// shown as "<U+...>". JSON keeps the name as it is stored.
TEST_F(UserWindowsTest, BidiMarksInNamesAreShownNeutralisedAndKeptRawInJson)
{
    const QString stored = QString::fromUtf8("invoice\u202Efdp.exe \u2066x\u2069\u200F");
    const QString shown = QStringLiteral("invoice<U+202E>fdp.exe <U+2066>x<U+2069><U+200F>");
    fixture.AddLocalHost("192.168.1.50", "00-11-22-33-44-50", stored.toStdString());
    Tfminsideinuser& window = OpenInterval();
    Choose(window, "192.168.1.50");
    const QModelIndex name = window.Model().index(window.Grid().currentIndex().row(), 2);
    EXPECT_EQ(name.data(Qt::DisplayRole).toString(), shown);
    EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), shown);

    TTempFolder folder;
    const QString grid = QString::fromStdString(folder.File("users.csv"));
    ASSERT_TRUE(window.ExportGridTo(grid, TGridFormat::Csv));
    QFile file(grid);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString gridCsv = QString::fromUtf8(file.readAll());
    const QString exportedCsv = QString::fromStdString(Exported({"--export", "users", "--from", "2026/03/02"}));
    for (const QString& csv : {gridCsv, exportedCsv}) {
        EXPECT_TRUE(csv.contains(shown)) << csv.toStdString();
        EXPECT_FALSE(csv.contains(QChar(0x202E))) << csv.toStdString();
    }
    const QJsonDocument json =
        QJsonDocument::fromJson(QByteArray::fromStdString(Exported({"--export", "users", "--from", "2026/03/02", "--format", "json"})));
    QStringList names;
    for (const QJsonValue row : json.array()) names << row.toObject().value("lhost").toString();
    EXPECT_TRUE(names.contains(stored)) << names.join(QLatin1Char('|')).toStdString();

    emit window.Grid().doubleClicked(window.Grid().currentIndex());
    ASSERT_TRUE(WaitForQueries(*main));
    ASSERT_NE(window.DestWindow(), nullptr);
    EXPECT_EQ(window.DestWindow()->st_name->text(), shown);
}

TEST_F(UserWindowsTest, DoubleClickingAUserOpensItsDestinations)
{
    Tfminsideinuser& window = OpenInterval();
    Choose(window, TOffice::kAccountingIp);
    emit window.Grid().doubleClicked(window.Grid().currentIndex());
    EXPECT_TRUE(WaitForQueries(*main));
    ASSERT_NE(window.DestWindow(), nullptr);
    EXPECT_EQ(window.DestWindow()->st_ip->text(), TOffice::kAccountingIp);
    EXPECT_EQ(window.ServiceWindow(), nullptr) << "the services stay on their button";
}

TEST_F(UserWindowsTest, AGridExportsWhatItShowsAsTheCommandLineExportsTheView)
{
    Tfminsideinuser& window = OpenInterval();
    TTempFolder folder;
    const auto read = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll().toStdString();
    };
    EXPECT_EQ(window.SuggestedExportName(TGridFormat::Csv), "users_2026-03-02_2026-03-02_send.csv");
    EXPECT_EQ(window.SuggestedExportName(TGridFormat::Xlsx), "users_2026-03-02_2026-03-02_send.xlsx");

    const QString all = QString::fromStdString(folder.File("all.csv"));
    ASSERT_TRUE(window.ExportGridTo(all, TGridFormat::Csv));
    EXPECT_EQ(read(all), Exported({"--export", "users", "--from", "2026/03/02"}));
    ASSERT_FALSE(messages.asked.empty());
    EXPECT_TRUE(messages.asked.back().contains(all)) << messages.asked.back().toStdString();

    // Filtered and sorted: the rows as shown, nothing else.
    window.FilterBox().setText("accounting");
    const QString one = QString::fromStdString(folder.File("one.csv"));
    ASSERT_TRUE(window.ExportGridTo(one, TGridFormat::Csv));
    const std::string lines = read(one);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_NE(lines.find("accounting-pc"), std::string::npos) << lines;

    const QString sheet = QString::fromStdString(folder.File("users.xlsx"));
    ASSERT_TRUE(window.ExportGridTo(sheet, TGridFormat::Xlsx));
    EXPECT_EQ(read(sheet).substr(0, 2), "PK");

    // A file that cannot be written is told, and nothing claims it was.
    const std::size_t before = messages.asked.size();
    EXPECT_FALSE(window.ExportGridTo(QString::fromStdString(folder.File("no/such/folder.csv")), TGridFormat::Csv));
    ASSERT_EQ(messages.asked.size(), before + 1);
    EXPECT_TRUE(messages.asked.back().contains("no/such/folder.csv")) << messages.asked.back().toStdString();

    // The database, or a companion of it, chosen in the dialog is refused and left as it was.
    const std::string database = read(QString::fromStdString(fixture.Path()));
    for (const std::string& target : {fixture.Path(), fixture.Path() + "-wal"}) {
        EXPECT_FALSE(window.ExportGridTo(QString::fromStdString(target), TGridFormat::Csv)) << target;
        EXPECT_EQ(read(QString::fromStdString(fixture.Path())), database);
    }
}

// On a 1024x768 screen the busy user's drill-downs (ten rows and "其他") let every legend entry of
// their pies be read, at the windows' normal size and maximized, and so does the interval window's.
TEST_F(UserWindowsTest, PieLegendsAt1024By768LetEveryEntryBeRead)
{
    main->setWindowState(Qt::WindowNoState);
    main->resize(1024, 768);
    Tfminsideinuser& window = OpenInterval();
    Choose(window, "192.168.1.50");
    window.ToolButton1->click();
    EXPECT_TRUE(WaitForQueries(*main));
    window.ToolButton4->click();
    EXPECT_TRUE(WaitForQueries(*main));
    ASSERT_NE(window.DestWindow(), nullptr);
    ASSERT_NE(window.ServiceWindow(), nullptr);
    const struct {
        const char* name;
        QMdiSubWindow* window;
        TStatisticsPie* pie;
        std::vector<TPieSlice> slices;
    } cases[] = {
        {"destinations", window.DestWindow(), &window.DestWindow()->Pie(), window.DestWindow()->Slices()},
        {"services", window.ServiceWindow(), &window.ServiceWindow()->Pie(), window.ServiceWindow()->Slices()},
        {"interval", &window, &window.Pie(), window.Slices()},
    };
    for (const auto& c : cases) {
        for (const bool maximized : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (maximized ? ", maximized" : ", normal"));
            if (maximized)
                c.window->showMaximized();
            else
                c.window->showNormal();
            QCoreApplication::processEvents();
            if (c.window != &window) {
                EXPECT_EQ(c.slices.size(), 11u);   // ten rows and "其他"
            }
            if (!c.pie->ShowsBars()) {
                EXPECT_EQ(c.pie->Legend().count(), static_cast<int>(c.slices.size()));
            }
            const std::vector<std::string> faults = LegendFaults(*c.pie, c.slices);
            EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
        }
    }
}

TEST_F(UserWindowsTest, DestinationDrillDownFollowsTheCurrentRowAndKeepsThePageAcrossModes)
{
    Tfminsideinuser& window = OpenInterval();
    Choose(window, TOffice::kAccountingIp);
    window.ToolButton1->click();
    EXPECT_TRUE(WaitForQueries(*main));
    Tfminsideuserdest* dest = window.DestWindow();
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->windowTitle(), "使用者目地IP統計");
    EXPECT_EQ(dest->st_ip->text(), "192.168.1.10");
    EXPECT_EQ(dest->st_mac->text(), "00-11-22-33-44-55");
    EXPECT_EQ(dest->st_name->text(), "accounting-pc");
    EXPECT_EQ(dest->st_date->text(), "2026/03/02~2026/03/02");
    EXPECT_EQ(Items(*dest->Cb_count), (QStringList{"1-10", "11-20", "21-25"}));
    EXPECT_EQ(dest->Cb_count->currentIndex(), 0);
    ASSERT_EQ(dest->Model().rowCount(), 10);
    EXPECT_EQ(dest->Model().Table().Value(0, "u_remoteip").toString(), "10.0.0.1");
    // Each slice is the row's share of the user's whole total, and the other 15 of 25 are one
    // slice "其他", so the ten of the page do not pass for the whole circle.
    EXPECT_EQ(dest->TotalVolume(), 24675);
    ASSERT_EQ(dest->Slices().size(), 11u);
    EXPECT_NEAR(dest->Slices()[0].Percent, 999 * 100.0 / 24675, 1e-9);
    EXPECT_EQ(dest->Slices()[0].Label, "10.0.0.1");
    EXPECT_EQ(dest->Slices().back().Label, OtherSliceLabel());
    int64_t page = 0;
    for (std::size_t row = 0; row < dest->Model().Table().RowCount(); ++row)
        page += dest->Model().Table().Value(row, "csendlen").toLongLong();
    EXPECT_EQ(dest->Slices().back().Value, 24675 - page);
    // The ten rows are less than half of the total: they show as bars, largest on top.
    EXPECT_TRUE(dest->Pie().ShowsBars());
    EXPECT_EQ(dest->Pie().Series().count(), 0);
    EXPECT_TRUE(BarFaults(dest->Pie(), dest->Slices()).empty()) << testing::PrintToString(BarFaults(dest->Pie(), dest->Slices()));

    // Page 1 (ranks 11 to 20), chosen in the list.
    dest->Cb_count->setCurrentIndex(1);
    dest->Cb_count->activated(1);
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(dest->Model().Table().Value(0, "u_remoteip").toString(), "10.0.0.11");
    EXPECT_EQ(dest->Model().Table().Value(9, "u_remoteip").toString(), "10.0.0.20");
    EXPECT_EQ(Csv(dest->Model().Table()),
              Exported({"--export", "user-dests", "--from", "2026/03/02", "--user", "192.168.1.10,00-11-22-33-44-55", "--page", "2"}));

    // Receive mode keeps page 1; accounting received from two addresses only, so it is empty.
    dest->rb_rec->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_TRUE(dest->rb_rec->isChecked());
    EXPECT_EQ(Items(*dest->Cb_count), (QStringList{"1-2"}));
    EXPECT_EQ(dest->Cb_count->currentIndex(), -1);
    EXPECT_EQ(dest->Model().rowCount(), 0);
    // The whole of what accounting received is on the other page: the pie is all "其他".
    ASSERT_EQ(dest->Slices().size(), 1u);
    EXPECT_EQ(dest->Slices()[0].Label, OtherSliceLabel());
    EXPECT_EQ(dest->Slices()[0].Value, dest->TotalVolume());

    // The busy user, re-targeted through the same window: page 1 in send mode, then receive mode
    // on page 1 too, listing the senders to the user.
    Choose(window, "192.168.1.50");
    window.ToolButton1->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window.DestWindow(), dest);
    EXPECT_EQ(dest->st_ip->text(), "192.168.1.50");
    EXPECT_EQ(dest->st_name->text(), "");
    EXPECT_TRUE(dest->rb_send->isChecked());
    dest->Cb_count->setCurrentIndex(1);
    dest->Cb_count->activated(1);
    EXPECT_TRUE(WaitForQueries(*main));
    dest->rb_rec->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(Items(*dest->Cb_count), (QStringList{"1-10", "11-15"}));
    EXPECT_EQ(dest->Cb_count->currentIndex(), 1);
    EXPECT_EQ(Cells(dest->Model().Table(), kDestFields),
              (TCells{{"10.6.0.11", "2989", "1"}, {"10.6.0.12", "2988", "1"}, {"10.6.0.13", "2987", "1"},
                      {"10.6.0.14", "2986", "1"}, {"10.6.0.15", "2985", "1"}}));
    EXPECT_EQ(Csv(dest->Model().Table()), Exported({"--export", "user-dests", "--from", "2026/03/02", "--mode", "rec", "--user",
                                                    "192.168.1.50,00-11-22-33-44-50", "--page", "2"}));

    int windows = 0;
    for (QMdiSubWindow* child : main->ChildWindows()) windows += qobject_cast<Tfminsideuserdest*>(child) != nullptr;
    EXPECT_EQ(windows, 1);
}

TEST_F(UserWindowsTest, ServiceDrillDownNamesServicesAndReturnsToTheFirstPage)
{
    Tfminsideinuser& window = OpenInterval();
    Choose(window, TOffice::kStoreIp);
    window.ToolButton4->click();
    EXPECT_TRUE(WaitForQueries(*main));
    Tfminsideuserservice* services = window.ServiceWindow();
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->windowTitle(), "使用者服務統計");
    EXPECT_EQ(Items(*services->Cb_count), (QStringList{"1-6"}));
    EXPECT_EQ(Cells(services->Model().Table(), kServiceFields),
              (TCells{{"UDP", "domain", "40000", "40"}, {"TCP", "54321", "600", "6"}, {"ICMP", "TYPE8", "500", "5"},
                      {"ICMP", "TYPE8", "400", "4"}, {"", "", "7", "1"}, {"", "", "3", "1"}}));
    EXPECT_EQ(Csv(services->Model().Table()),
              Exported({"--export", "user-services", "--from", "2026/03/02", "--user", "192.168.1.20,00-11-22-33-44-66"}));
    // Two TYPE8 rows keep two slices of the same label.
    EXPECT_EQ(SliceLabels(services->Slices()), (std::vector<std::string>{"domain", "54321", "TYPE8", "TYPE8", "", ""}));

    Choose(window, "192.168.1.50");
    window.ToolButton4->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(Items(*services->Cb_count), (QStringList{"1-10", "11-20", "21-25"}));
    services->Cb_count->setCurrentIndex(2);
    services->Cb_count->activated(2);
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(services->Model().rowCount(), 5);
    EXPECT_EQ(services->Model().Table().Value(0, "u_sname").toString(), "2021");
    // A change of mode starts again at the first page.
    services->rb_rec->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(Items(*services->Cb_count), (QStringList{"1-10", "11-13"}));
    EXPECT_EQ(services->Cb_count->currentIndex(), 0);
    ASSERT_EQ(services->Model().rowCount(), 10);
    EXPECT_EQ(services->Model().Table().Value(0, "u_stype").toString(), "TCP");   // 443 carries the three largest
    EXPECT_EQ(services->Model().Table().Value(1, "u_sname").toString(), "3001");

    // Freeing the interval window frees the drill-downs it owns.
    const QPointer<Tfminsideuserservice> owned = services;
    delete &window;
    EXPECT_TRUE(owned.isNull());
}

TEST_F(UserWindowsTest, NoCurrentRowOpensAnEmptyDrillDownAndTheLimitStopsIt)
{
    Tfminsideinuser& window = OpenInterval();
    window.ed_startdate->setDate(QDate(2026, 3, 20));
    window.ed_enddate->setDate(QDate(2026, 3, 20));
    window.ToolButton6->click();
    EXPECT_TRUE(WaitForQueries(*main));
    window.ToolButton1->click();
    EXPECT_TRUE(WaitForQueries(*main));
    Tfminsideuserdest* dest = window.DestWindow();
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->st_ip->text(), "");
    EXPECT_EQ(dest->Cb_count->count(), 0);
    EXPECT_EQ(dest->Model().rowCount(), 0);
    EXPECT_EQ(dest->Model().columnCount(), 3);

    // Two windows open and a limit of two: the service drill-down is refused with the warning.
    main->MaxChildWindows = 2;
    messages.asked.clear();
    window.ToolButton4->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window.ServiceWindow(), nullptr);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0], "目前執行之視窗超出限制,請先結束一些不使用之視窗");
    // The destination window is open already: it is brought forward, no warning.
    messages.asked.clear();
    window.ToolButton1->click();
    EXPECT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(window.DestWindow(), dest);
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(UserWindowsTest, AUserWhoseTrafficTotalsZeroHasRowsButNoSlices)
{
    fixture.AddTraffic({TOffice::kDay, "192.168.1.60", "00-11-22-33-44-60", "10.7.0.1", TOffice::kGatewayMac, "6", "80", 0, 0});
    Tfminsideinuser& window = OpenInterval();
    Choose(window, "192.168.1.60");
    window.ToolButton1->click();
    EXPECT_TRUE(WaitForQueries(*main));
    Tfminsideuserdest* dest = window.DestWindow();
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->st_ip->text(), "192.168.1.60");
    EXPECT_EQ(dest->Model().rowCount(), 1);
    EXPECT_EQ(dest->TotalVolume(), 0);
    EXPECT_TRUE(dest->Slices().empty());
}

TEST_F(UserWindowsTest, ADrillDownHeldByALockShowsTheLastPageAndModeOnly)
{
    // A viewer whose connections would wait ten minutes for the lock below.
    main.reset();
    UseRollbackJournal(fixture);
    main = std::make_unique<Tfmmain>(PatientSource(fixture.Path()));
    main->show();
    main->RegisterWindow<Tfminsideinuser>("N2");
    Tfminsideinuser& window = OpenInterval();
    Choose(window, "192.168.1.50");
    window.ToolButton1->click();
    EXPECT_TRUE(WaitForQueries(*main));
    Tfminsideuserdest* dest = window.DestWindow();
    ASSERT_NE(dest, nullptr);
    ASSERT_EQ(Items(*dest->Cb_count), (QStringList{"1-10", "11-20", "21-25"}));
    int resets = 0;
    QObject::connect(&dest->Model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    {
        TExclusiveLock lock(fixture.Path());
        dest->Cb_count->setCurrentIndex(1);
        dest->Cb_count->activated(1);
        EXPECT_TRUE(dest->QueryBusy());
        EXPECT_EQ(dest->cursor().shape(), Qt::BusyCursor);
        EXPECT_EQ(main->QueryLine(), "查詢中: 使用者目地IP統計");
        // Receive mode on the page chosen: the name, count, total and page come together.
        dest->rb_rec->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(resets, 0);
    }
    ASSERT_TRUE(WaitForQueries(*main));
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(dest->rb_rec->isChecked());
    EXPECT_EQ(Items(*dest->Cb_count), (QStringList{"1-10", "11-15"}));
    EXPECT_EQ(dest->Cb_count->currentIndex(), 1);
    EXPECT_EQ(Cells(dest->Model().Table(), kDestFields),
              (TCells{{"10.6.0.11", "2989", "1"}, {"10.6.0.12", "2988", "1"}, {"10.6.0.13", "2987", "1"},
                      {"10.6.0.14", "2986", "1"}, {"10.6.0.15", "2985", "1"}}));
    EXPECT_EQ(dest->Slices().size(), 6u);   // five rows and the rest of the user's total
    EXPECT_EQ(main->QueryLine(), "");
    EXPECT_EQ(main->ProblemLine(), "");
}

}
