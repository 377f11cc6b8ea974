// Tfminsideinuser and its drill-downs Tfminsideuserdest and Tfminsideuserservice: grids and pies over the user queries.
#include "viewer/user/user_windows.h"

#include "viewer/frame/main_window.h"
#include "viewer/frame/bar_chart.h"
#include "viewer/overview/overview_queries.h"
#include "viewer/query/value_format.h"
#include "common/display_text.h"
#include "viewer/query/name_caches.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/frame/toolbar_controls.h"
#include "viewer/frame/viewer_fonts.h"
#include "viewer/query/traffic_dates.h"
#include "viewer/user/res_inside_in_user.h"
#include "viewer/user/share_slices.h"
#include "viewer/user/user_queries.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>

#include <algorithm>

namespace {

// Shared by the captions and the tool buttons' text colour.
const QColor kNavy(0, 0, 128);

QString PieTitle()
{
    return QCoreApplication::translate("UserWindows", "流量統計圖");
}

QString DaysTitle(const QString& ip)
{
    // The plain title is used before any user's days are shown; with an address it also tells the
    // user that clicking a day opens its hours.
    return ip.isEmpty() ? QCoreApplication::translate("UserWindows", "每日流量")
                        : QCoreApplication::translate("UserWindows", "%1 每日流量(按一下日期:當日分時)").arg(ip);
}

QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ViewerFont(13));
    // The colour is set through the palette's WindowText role rather than a style sheet.
    QPalette navy = label->palette();
    navy.setColor(QPalette::WindowText, kNavy);
    label->setPalette(navy);
    return label;
}

QLabel* Value(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    QFont font = ViewerFont(13);
    font.setItalic(true);
    label->setFont(font);
    // Mouse-selectable, so the address, hardware address and name can be copied.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}

TUserDetailWindow::TUserDetailWindow(Tfmmain& main, TChildForm* owner, const TLayout& layout) : Tcalcanylform(main, owner)
{
    setWindowTitle(layout.Caption);
    BuildLabels();
    // The caption is read at export time. Page index 2 gives "_p3", and an index of -1 (no page
    // chosen) gives "_p1" through max(0, ...).
    SetExportCaption([this, view = layout.ExportView] {
        return TExportCaption{view, FDate1, FDate2, ModeWord(Mode()) + QStringLiteral("_") + FIP + QStringLiteral("_p") +
                                                        QString::number(std::max(0, Cb_count->currentIndex()) + 1)};
    });
    // PieStrip builds and places the pie; ShowDetail fills it with slices_.
    DBChart1 = PieStrip(*this, PieTitle());
}

void TUserDetailWindow::BuildLabels()
{
    // Below the (empty) toolbar strip: the user, the interval, the page list and the mode.
    auto* panel = new QWidget(&ClientArea());
    panel->setObjectName(QStringLiteral("LabelPanel"));
    // A fixed height of 104 holds the three grid rows: the user and dates, the name, and the page
    // list with the mode.
    panel->setFixedHeight(104);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(12, 4, 12, 4);
    grid->setHorizontalSpacing(8);
    st_ip = Value("st_ip", panel);
    st_mac = Value("st_mac", panel);
    st_date = Value("st_date", panel);
    st_name = Value("st_name", panel);
    grid->addWidget(Caption(QCoreApplication::translate("UserWindows", "IP位址:"), panel), 0, 0);
    grid->addWidget(st_ip, 0, 1);
    grid->addWidget(Caption(QCoreApplication::translate("UserWindows", "MAC位址:"), panel), 0, 2);
    grid->addWidget(st_mac, 0, 3);
    grid->addWidget(Caption(QCoreApplication::translate("UserWindows", "日期區間:"), panel), 0, 4);
    grid->addWidget(st_date, 0, 5);
    grid->addWidget(Caption(QCoreApplication::translate("UserWindows", "電腦名稱:"), panel), 1, 0);
    grid->addWidget(st_name, 1, 1, 1, 5);

    grid->addWidget(Caption(QCoreApplication::translate("UserWindows", "排行:"), panel), 2, 0);
    Cb_count = new QComboBox(panel);
    Cb_count->setObjectName(QStringLiteral("Cb_count"));
    Cb_count->setFixedWidth(105);
    grid->addWidget(Cb_count, 2, 1, Qt::AlignLeft);
    grid->addWidget(Caption(QCoreApplication::translate("UserWindows", "排序:"), panel), 2, 2);
    auto* modes = new QWidget(panel);
    auto* row = new QHBoxLayout(modes);
    row->setContentsMargins(0, 0, 0, 0);
    // ModeButtons only creates the two buttons here; unlike the main window's toolbar, no callback
    // is given, and the clicks are connected below.
    const TModeButtons buttons = ModeButtons(modes);
    rb_send = buttons.Send;
    rb_rec = buttons.Receive;
    row->addWidget(rb_send);
    row->addWidget(rb_rec);
    row->addStretch(1);
    grid->addWidget(modes, 2, 3, 1, 3);
    grid->setColumnStretch(5, 1);
    // Inserted at position 1 of the client layout rather than appended.
    ClientLayout().insertWidget(1, panel);

    // Only a person's choice runs these; ShowDetail sets the controls without running them again.
    connect(Cb_count, &QComboBox::activated, this, &TUserDetailWindow::Cb_countClick);
    connect(rb_send, &QRadioButton::clicked, this, &TUserDetailWindow::rb_sendClick);
    connect(rb_rec, &QRadioButton::clicked, this, &TUserDetailWindow::rb_recClick);
}

TTrafficMode TUserDetailWindow::Mode() const
{
    // Read from the radio buttons, which ShowDetail sets to the mode of the request it shows.
    return TModeButtons{rb_send, rb_rec}.Mode();
}

void TUserDetailWindow::ShowDetail(const QString& date1, const QString& date2, const QString& ip, const QString& mac,
                                   TTrafficMode mode, const QString& page)
{
    FIP = ip;
    FMAC = mac;
    FDate1 = date1;
    FDate2 = date2;
    st_ip->setText(ip);
    st_mac->setText(mac);
    st_name->clear();
    st_date->setText(date1 + QLatin1Char('~') + date2);

    bool number = false;
    // Text that is not a number, empty or 0 or below gives page 0. "3" gives page 3, the ranks 31
    // to 40.
    const qlonglong pageNumber = page.trimmed().toLongLong(&number);
    const TUserDetailRequest request{date1, date2, ip, mac, mode, number && pageNumber > 0 ? pageNumber : 0};
    // Each subclass's MakeQuery gives its own query (destinations or services); the pie naming and
    // columns come from it.
    const std::shared_ptr<const TUserPageQuery> query = MakeQuery(request);

    // The radio buttons follow the mode shown, even when the statements below fail.
    TModeButtons{rb_send, rb_rec}.SetMode(request.Mode);

    // The grid's columns switch to the new query before its rows arrive.
    ShowColumns(*query);
    // The page list stays as it is until the new one arrives: a change of mode meanwhile keeps
    // the page chosen in it.
    // The name, the count, the total and the page come from one moment of the file.
    struct TDetail {
        QString Name;
        TRowCount Count;
        int64_t Total = 0;
        TStatisticsResult Page;
    };
    RunJob<TDetail>(
        [query, request](TTrafficStore& database) {
            TDetail detail;
            // The name, count, total and page are read in one job, so they agree with each other.
            detail.Name = THostNameCache(database).Name(request.Ip, request.Mac);
            detail.Count = query->Count(database);
            // The total is only read when there is at least one row. Otherwise Total stays 0 and
            // ShareSlices returns no slices.
            if (detail.Count.Ok && detail.Count.Rows >= 1) {
                const TStatisticsResult total = TUserTotalQuery(request).Run(database);
                // Only a single-row answer is taken as the total; anything else leaves 0, and the
                // pie then stays empty.
                if (total.Ok && total.Table.RowCount() == 1)
                    detail.Total = total.Table.Value(0, TStatisticsQuery::kVolumeField).toLongLong();
            }
            // Also after a failed count: the run gives the column list, and the database's
            // problem goes to the status bar once. With no rows at all the page lists nothing.
            detail.Page = query->Run(database);
            return detail;
        },
        [this, request, label = query->PieNaming()](TDetail& detail) {
            st_name->setText(DisplayText(detail.Name));
            Cb_count->clear();
            // The page list and total are reset before the new rows, so a failed count leaves
            // neither the old pages nor the old total.
            totalVolume_ = 0;
            const TStatisticsTable& rows = ShowResult(detail.Page);
            // A failed count leaves the page list empty and the pie blank; the rows themselves
            // still go through ShowResult above.
            if (!detail.Count.Ok) {
                slices_.clear();
                DBChart1->Fill(slices_);
                return;
            }
            Cb_count->addItems(PageItems(detail.Count.Rows));
            // A requested page past the list, such as page 5 when 25 rows give 3 items, selects
            // nothing (-1). The export caption then reads p1.
            Cb_count->setCurrentIndex(request.Page < Cb_count->count() ? static_cast<int>(request.Page) : -1);
            totalVolume_ = detail.Total;
            // The slices are the shown page's rows as shares of the user's whole total; the rest
            // of the total is one "其他" slice.
            slices_ = ShareSlices(rows, label, totalVolume_);
            DBChart1->Fill(slices_);
        });
}

void TUserDetailWindow::Cb_countClick()
{
    // The combo box index is the zero-based page, the same count the request's Page uses.
    ShowDetail(FDate1, FDate2, FIP, FMAC, Mode(), QString::number(Cb_count->currentIndex()));
}

void TUserDetailWindow::rb_sendClick()
{
    // The page kept across the mode change comes from the subclass's PageAfterModeChange.
    ShowDetail(FDate1, FDate2, FIP, FMAC, TTrafficMode::Send, QString::number(PageAfterModeChange()));
}

void TUserDetailWindow::rb_recClick()
{
    ShowDetail(FDate1, FDate2, FIP, FMAC, TTrafficMode::Receive, QString::number(PageAfterModeChange()));
}

Tfminsideuserdest::Tfminsideuserdest(Tfmmain& main, TChildForm* owner)
    : TUserDetailWindow(main, owner, {QCoreApplication::translate("UserWindows", "使用者目地IP統計"), QStringLiteral("user-dests")})
{
    setObjectName(QStringLiteral("fminsideuserdest"));
    // The columns before the first ShowDetail: a page of nobody's traffic.
    RunQuery(MakeQuery({}));
}

std::unique_ptr<TUserPageQuery> Tfminsideuserdest::MakeQuery(const TUserDetailRequest& request) const
{
    return std::make_unique<TUserDestsQuery>(request);
}

int Tfminsideuserdest::PageAfterModeChange() const
{
    // The destinations window keeps the chosen page. With none chosen, -1 becomes "-1", which
    // ShowDetail turns into page 0.
    return Cb_count->currentIndex();
}

Tfminsideuserservice::Tfminsideuserservice(Tfmmain& main, TChildForm* owner)
    : TUserDetailWindow(main, owner, {QCoreApplication::translate("UserWindows", "使用者服務統計"), QStringLiteral("user-services")})
{
    setObjectName(QStringLiteral("fminsideuserservice"));
    // As for the destinations window: an empty request gives the services columns before the first
    // ShowDetail.
    RunQuery(MakeQuery({}));
}

std::unique_ptr<TUserPageQuery> Tfminsideuserservice::MakeQuery(const TUserDetailRequest& request) const
{
    return std::make_unique<TUserServicesQuery>(request);
}

Tfminsideinuser::Tfminsideinuser(Tfmmain& main) : Tcalcanylform(main)
{
    setObjectName(QStringLiteral("fminsideinuser"));
    setWindowTitle(QCoreApplication::translate("UserWindows", "使用者統計"));
    // The toolbar comes first: the export caption, RestoreControls and the opening query below all
    // read its date boxes and mode buttons.
    BuildToolbar();
    // The protocol pie and the current user's days side by side below the grid.
    auto* strip = new QWidget(&ClientArea());
    strip->setObjectName(QStringLiteral("ChartStrip"));
    strip->setMinimumHeight(140);
    auto* charts = new QHBoxLayout(strip);
    charts->setContentsMargins(0, 0, 0, 0);
    charts->setSpacing(4);
    DBChart1 = new TStatisticsPie(PieTitle(), strip);
    dayChart_ = new TBarChart(DaysTitle({}), Qt::Vertical, strip);
    dayChart_->setObjectName(QStringLiteral("DayChart"));
    connect(dayChart_, &TBarChart::CategoryClicked, this, &Tfminsideinuser::DayClicked);
    // The pie and the day chart share the width 3 to 2.
    charts->addWidget(DBChart1, 3);
    charts->addWidget(dayChart_, 2);
    AddBelowGrid(strip);
    connect(Grid().selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // Only a move to another row asks for days, so a change of column within the same
                // row does not rerun the series.
                if (current.isValid() && current.row() != previous.row()) ShowUserDays();
            });
    // The caption reads the date boxes and mode buttons at the moment of export.
    SetExportCaption([this] { return TExportCaption{QStringLiteral("users"), DateText(*ed_startdate), DateText(*ed_enddate), ModeWord(Mode())}; });
    RestoreControls();
    // On opening: today's traffic, sent.
    ToolButton6Click();
}

void Tfminsideinuser::BuildToolbar()
{
    QToolBar& bar = ToolBar();
    bar.setFont(ViewerFont(13));
    // Both boxes start at the main window's today.
    TDateBox* start = DateBox(&bar, "ed_startdate", MainWindow().Today());
    TDateBox* end = DateBox(&bar, "ed_enddate", MainWindow().Today());
    ed_startdate = start;
    ed_enddate = end;
    ed_startdate->setFixedWidth(121);
    bar.addWidget(ed_startdate);
    bar.addSeparator();
    bar.addWidget(new QLabel(QStringLiteral("~"), &bar));
    ed_enddate->setFixedWidth(121);
    bar.addWidget(ed_enddate);
    // The quick-range button sets both boxes from the main window's today and then runs the query
    // through the callback.
    bar.addWidget(QuickRangeButton(
        &bar, *ed_startdate, *ed_enddate, [this] { return MainWindow().Today(); }, [this] { ToolButton6Click(); }));
    // Enter in a date box runs the query.
    connect(start, &TDateBox::ReturnPressed, this, &Tfminsideinuser::ToolButton6Click);
    connect(end, &TDateBox::ReturnPressed, this, &Tfminsideinuser::ToolButton6Click);
    // Choosing a mode runs the query at once with the dates shown.
    const TModeButtons modes = ModeButtons(bar, [this] { ToolButton6Click(); });
    rb_send = modes.Send;
    rb_rec = modes.Receive;
    bar.addSeparator();
    ToolButton6 = ToolButton(&bar, "ToolButton6", QCoreApplication::translate("UserWindows", "查詢"),
                             QCoreApplication::translate("UserWindows", "列出這段期間每個使用者的流量"));
    bar.addWidget(ToolButton6);
    bar.addSeparator();
    ToolButton9 = ToolButton(&bar, "ToolButton9", QCoreApplication::translate("UserWindows", "列印"),
                             QCoreApplication::translate("UserWindows", "預覽並列印使用者統計報表"));
    // The users' report for the dates and mode shown, previewed when its rows arrive.
    connect(ToolButton9, &QToolButton::clicked, this, [this] {
        // The report takes the boxes' dates and the buttons' mode when Print is pressed. The
        // preview appears when its rows arrive.
        NewReport<Tresinsideinuser>().PrintReport(DateText(*ed_startdate), DateText(*ed_enddate), Mode());
    });
    bar.addWidget(ToolButton9);
    bar.addSeparator();
    ToolButton1 = ToolButton(&bar, "ToolButton1", QCoreApplication::translate("UserWindows", "目地IP統計"),
                             QCoreApplication::translate("UserWindows", "所選使用者的目地IP(也可在使用者上按兩下)"));
    bar.addWidget(ToolButton1);
    bar.addSeparator();
    ToolButton4 = ToolButton(&bar, "ToolButton4", QCoreApplication::translate("UserWindows", "服務統計"),
                             QCoreApplication::translate("UserWindows", "所選使用者的服務"));
    bar.addWidget(ToolButton4);

    // Navy text through each button's palette, as the captions use.
    for (QToolButton* button : {ToolButton6, ToolButton9, ToolButton1, ToolButton4}) {
        QPalette navy = button->palette();
        navy.setColor(QPalette::ButtonText, kNavy);
        button->setPalette(navy);
    }
    connect(ToolButton6, &QToolButton::clicked, this, &Tfminsideinuser::ToolButton6Click);
    connect(ToolButton1, &QToolButton::clicked, this, &Tfminsideinuser::ToolButton1Click);
    connect(ToolButton4, &QToolButton::clicked, this, &Tfminsideinuser::ToolButton4Click);
    // A double click on a user opens the user's destinations, as 目地IP統計 does.
    connect(&Grid(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) ToolButton1Click();
    });
}

void Tfminsideinuser::QueryUsers(const QString& start, const QString& end, TTrafficMode mode)
{
    const TUsersRequest request{start, end, mode};
    // The users' columns show at once; the rows follow when the job ends.
    ShowColumns(TUsersQuery(request));
    // The protocol pie and the users come from one moment of the file.
    struct TUsers {
        TStatisticsResult Shares;
        TStatisticsResult Users;
    };
    // Marks a list in flight, so ShowUserDays ignores row changes until this result has replaced
    // the grid.
    usersPending_ = true;
    RunJob<TUsers>(
        [request](TTrafficStore& database) {
            // The protocol pie counts every direction, so it is the same in both modes.
            return TUsers{TProtocolShareQuery(request.Start, request.End).Run(database), TUsersQuery(request).Run(database)};
        },
        [this, request](TUsers& result) {
            usersPending_ = false;
            // The request of the rows on screen. ShowUserDays uses it instead of the boxes, which
            // may change before a row is picked.
            usersShown_ = request;
            // The protocol pie is labelled by the share query's own label field.
            slices_ = PieSlices(result.Shares.Table, {TProtocolShareQuery::kLabelField, {}, {}});
            DBChart1->Fill(slices_);
            const TStatisticsTable& users = ShowResult(result.Users);
            // Like a data set just opened, the first row is the current one.
            if (users.RowCount() > 0) {
                // ShowUserDays is called directly, so the first user's days do not depend on
                // whether the selection model reports a row change.
                Grid().setCurrentIndex(Model().index(0, 0));
                ShowUserDays();
            } else {
                // With no users, the days and the chart are emptied, so no earlier user's days
                // remain clickable.
                days_ = TStatisticsTable();
                dayChart_->Chart().setTitle(DaysTitle({}));
                dayChart_->Fill({}, {});
            }
        });
}

void Tfminsideinuser::ToolButton6Click()
{
    // An unaccepted range leaves the grid and the saved controls unchanged; only accepted controls
    // are remembered.
    if (!RangeAccepted(*ed_startdate, *ed_enddate)) return;
    RememberControls();
    QueryUsers(DateText(*ed_startdate), DateText(*ed_enddate), Mode());
}

TTrafficMode Tfminsideinuser::Mode() const
{
    return TModeButtons{rb_send, rb_rec}.Mode();
}

template <class TWindow>
TWindow* Tfminsideinuser::DrillDown(QPointer<TWindow>& window)
{
    // When another child may open, a new window is created, registered with the main window and
    // kept in the QPointer. The QPointer becomes null once that window is deleted.
    if (MainWindow().CanOpenChild(TWindow::staticMetaObject)) {
        window = new TWindow(MainWindow(), this);
        MainWindow().AddChild(window);
        return window;
    }
    // Either the open one was brought forward, or the limit was reached and there is none.
    return window.data();
}

void Tfminsideinuser::FillDrillDown(TUserDetailWindow& window)
{
    const std::optional<std::size_t> current = CurrentRow();
    // Without a current row the drill-down window is left as it was.
    if (!current) return;
    const TStatisticsTable& users = Model().Table();
    const std::size_t row = *current;
    // The drill-down takes the boxes' dates and the current mode, and it starts at page "0".
    window.ShowDetail(DateText(*ed_startdate), DateText(*ed_enddate), users.Value(row, QStringLiteral("u_localip")).toString(),
                      users.Value(row, QStringLiteral("u_lmac")).toString(), Mode(), QStringLiteral("0"));
}

void Tfminsideinuser::ToolButton1Click()
{
    if (Tfminsideuserdest* window = DrillDown(dest_)) FillDrillDown(*window);
}

void Tfminsideinuser::ToolButton4Click()
{
    if (Tfminsideuserservice* window = DrillDown(service_)) FillDrillDown(*window);
}

void Tfminsideinuser::ShowUserDays()
{
    // A new list of users brings its own first row's days; a row of the list it replaces has
    // none, and asking for them would supersede the list.
    if (usersPending_) return;
    const std::optional<std::size_t> current = CurrentRow();
    if (!current) return;
    const TStatisticsTable& users = Model().Table();
    const QString ip = users.Value(*current, QStringLiteral("u_localip")).toString();
    const QString mac = users.Value(*current, QStringLiteral("u_lmac")).toString();
    // The dates and mode of the users shown, not of boxes changed since.
    const TUsersRequest request = usersShown_;
    // A per-day series of this one user over the dates and mode of the users shown.
    const TTrafficSeriesQuery query(request.Start, request.End, request.Mode, TSeriesUnit::Day, TViewUser{ViewText(ip), ViewText(mac)});
    RunJob<TStatisticsResult>([query](TTrafficStore& database) { return query.Run(database); },
                              [this, request, ip, mac](TStatisticsResult& result) {
                                  days_ = std::move(result.Table);
                                  // The request, address and hardware address behind the bars are
                                  // kept, so DayClicked opens the day of the user charted, even if
                                  // the current row has moved since.
                                  daysRequest_ = request;
                                  daysIp_ = ip;
                                  daysMac_ = mac;
                                  QStringList labels;
                                  QStringList tips;
                                  TBarChart::TSet volume{request.Mode == TTrafficMode::Send ? QCoreApplication::translate("UserWindows", "傳送流量")
                                                                                      : QCoreApplication::translate("UserWindows", "接收流量"),
                                                         QColor(47, 110, 186), {}};
                                  for (std::size_t row = 0; row < days_.RowCount(); ++row) {
                                      const QString day = days_.Value(row, TTrafficSeriesQuery::kItemField).toString();
                                      const qlonglong bytes = days_.Value(row, TStatisticsQuery::kVolumeField).toLongLong();
                                      // The label drops the leading "yyyy/", so "yyyy/mm/dd" shows
                                      // as "mm/dd"; the tooltip keeps the full day.
                                      labels << day.mid(5);
                                      tips << QCoreApplication::translate("UserWindows", "%1: %2 位元組").arg(day, FormatCount(bytes));
                                      volume.Values.push_back(bytes);
                                  }
                                  dayChart_->Chart().setTitle(DaysTitle(ip));
                                  dayChart_->Fill(labels, {volume}, tips);
                              });
}

void Tfminsideinuser::DayClicked(int index)
{
    // A click outside the charted days is ignored, for example after the chart was emptied.
    if (index < 0 || static_cast<std::size_t>(index) >= days_.RowCount()) return;
    const QString day = days_.Value(static_cast<std::size_t>(index), TTrafficSeriesQuery::kItemField).toString();
    // OpenUserDay is only called when the main window has one set; otherwise the click does
    // nothing.
    if (MainWindow().OpenUserDay) MainWindow().OpenUserDay(day, daysRequest_.Mode, daysIp_, daysMac_);
}
