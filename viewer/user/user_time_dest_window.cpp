// Tfminsideusertimedest: one user's counterparts in one hour of one day, opened from the daily window.
#include "viewer/user/user_time_dest_window.h"

#include "viewer/frame/main_window.h"
#include "common/display_text.h"
#include "viewer/query/name_caches.h"
#include "viewer/frame/viewer_fonts.h"
#include "viewer/query/traffic_dates.h"
#include "viewer/user/user_time_dest_query.h"

#include <QCoreApplication>
#include <QGridLayout>

namespace {

// Navy, size 13 caption for the left side of each pair in the grid.
QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ViewerFont(13));
    label->setStyleSheet(QStringLiteral("color: navy"));
    return label;
}

// Italic value label. The object name lets it be found by name, and the minimum width of 160 keeps
// short values from squeezing the grid.
QLabel* Value(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    QFont font = ViewerFont(13);
    font.setItalic(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: black"));
    label->setMinimumWidth(160);
    return label;
}

}

Tfminsideusertimedest::Tfminsideusertimedest(Tfmmain& main, TChildForm* owner) : Tcalcanylform(main, owner)
{
    setObjectName(QStringLiteral("fminsideusertimedest"));
    setWindowTitle(QCoreApplication::translate("Tfminsideusertimedest", "使用者日期時間目地IP分析"));

    // The top strip holds the user, day and hour instead of a toolbar.
    ToolBar().hide();
    // The details go into the toolbar's parent panel. Its fixed height of 125 holds the grid's
    // four rows: address, name, date and the check box.
    QWidget* panel = ToolBar().parentWidget();
    panel->setFixedHeight(125);
    auto* details = new QWidget(panel);
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(8, 4, 8, 4);
    st_ip = Value("st_ip", details);
    st_mac = Value("st_mac", details);
    st_name = Value("st_name", details);
    st_date = Value("st_date", details);
    grid->addWidget(Caption(QCoreApplication::translate("Tfminsideusertimedest", "IP位址:"), details), 0, 0);
    grid->addWidget(st_ip, 0, 1);
    grid->addWidget(Caption(QCoreApplication::translate("Tfminsideusertimedest", "MAC位址:"), details), 0, 2);
    grid->addWidget(st_mac, 0, 3);
    grid->addWidget(Caption(QCoreApplication::translate("Tfminsideusertimedest", "電腦名稱:"), details), 1, 0);
    // The name and the date span columns 1 to 3, so long values are not cut at the
    // hardware-address column.
    grid->addWidget(st_name, 1, 1, 1, 3);
    grid->addWidget(Caption(QCoreApplication::translate("Tfminsideusertimedest", "日期時間:"), details), 2, 0);
    grid->addWidget(st_date, 2, 1, 1, 3);
    chk_lan = new QCheckBox(QCoreApplication::translate("Tfminsideusertimedest", "只顯示Lan"), details);
    chk_lan->setObjectName(QStringLiteral("chk_lan"));
    chk_lan->setFont(ViewerFont(13));
    chk_lan->setStyleSheet(QStringLiteral("color: blue"));
    grid->addWidget(chk_lan, 3, 0, 1, 2);
    // The empty column 4 takes all spare width, so the pairs stay packed to the left.
    grid->setColumnStretch(4, 1);
    panel->layout()->addWidget(details);
    // clicked fires only on a person's click; ShowDetail never changes the box, so showing a user
    // does not run the query twice.
    connect(chk_lan, &QCheckBox::clicked, this, &Tfminsideusertimedest::chk_lanClick);

    // The caption is read when an export happens, so it names the day, hour, mode and address of
    // the last ShowDetail.
    SetExportCaption([this] { return TExportCaption{QStringLiteral("user-hour-dests"), FDate, FHour, ModeWord(FMode) + QStringLiteral("_") + FIP}; });

    // Empty until ShowDetail: the column list with no rows.
    Model().SetTable(TStatisticsTable({}, {}, TUserTimeDestQuery({}).Columns()));
}

void Tfminsideusertimedest::ShowDetail(const QString& date, const QString& hour, const QString& ip, const QString& mac,
                                       TTrafficMode mode, const QString& /*page*/)
{
    // Kept so chk_lanClick can run the same user, day, hour and mode again with the new LAN
    // setting.
    FIP = ip;
    FMAC = mac;
    FDate = date;
    FHour = hour;
    FMode = mode;
    st_ip->setText(ip);
    st_mac->setText(mac);
    // Cleared at once, so the previous user's name is not shown while the lookup runs.
    st_name->clear();
    st_date->setText(QCoreApplication::translate("Tfminsideusertimedest", "%1 %2時").arg(date, hour));
    struct TCounterparts {
        QString Name;
        TStatisticsResult Rows;
    };
    RunJob<TCounterparts>(
        [query = TUserTimeDestQuery({date, hour, ip, mac, mode, chk_lan->isChecked()}), ip, mac](TTrafficStore& database) {
            // The name lookup and the counterparts are read in the same job against the same
            // database.
            return TCounterparts{THostNameCache(database).Name(ip, mac), query.Run(database)};
        },
        [this](TCounterparts& result) {
            // The name and the rows arrive together; DisplayText is applied to the name before it
            // is shown.
            st_name->setText(DisplayText(result.Name));
            ShowResult(result.Rows);
        });
}

void Tfminsideusertimedest::chk_lanClick()
{
    // The page argument is ignored by ShowDetail; "0" only fills the parameter.
    ShowDetail(FDate, FHour, FIP, FMAC, FMode, QStringLiteral("0"));
}
