// Tfmtopuser, Tfmtopservice and Tfmtopdest: the ranking windows, a grid and a pie over one query class each.
#include "viewer/rankings/top_windows.h"

#include "viewer/query/pie_slices.h"
#include "viewer/frame/show_msg.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/frame/toolbar_controls.h"
#include "viewer/frame/viewer_fonts.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

const QString kDateFormat = QStringLiteral("yyyy/MM/dd");

}

TTopWindow::TTopWindow(Tfmmain& main, const TLayout& layout) : Tcalcanylform(main)
{
    setWindowTitle(layout.Caption);
    BuildToolbar();
    Grid().setFixedHeight(layout.GridHeight);
    BuildChart(layout);
}

void TTopWindow::BuildToolbar()
{
    QToolBar& bar = ToolBar();
    ed_startdate = DateBox(&bar, "ed_startdate");
    bar.addWidget(ed_startdate);
    bar.addWidget(new QLabel(QStringLiteral(" ~ "), &bar));
    ed_enddate = DateBox(&bar, "ed_enddate");
    bar.addWidget(ed_enddate);
    bar.addSeparator();
    bar.addWidget(new QLabel(QStringLiteral(" Top "), &bar));
    ed_top = new TIEdit(&bar);
    ed_top->setObjectName(QStringLiteral("ed_top"));
    ed_top->setText(QStringLiteral("10"));
    ed_top->setFixedWidth(48);
    bar.addWidget(ed_top);
    bar.addSeparator();

    QFont radioFont = KaiFont(15);
    QPalette navy;
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    rb_send = new QRadioButton(QStringLiteral("傳送流量"), &bar);
    rb_send->setObjectName(QStringLiteral("rb_send"));
    rb_send->setChecked(true);
    rb_rec = new QRadioButton(QStringLiteral("接收流量"), &bar);
    rb_rec->setObjectName(QStringLiteral("rb_rec"));
    for (QRadioButton* button : {rb_send, rb_rec}) {
        button->setFont(radioFont);
        button->setPalette(navy);
        bar.addWidget(button);
        // A click on a radio button runs the ranking at once.
        connect(button, &QRadioButton::clicked, this, &TTopWindow::ToolButton1Click);
    }
    bar.addSeparator();

    ToolButton1 = new QToolButton(&bar);
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setText(QStringLiteral("   查詢   "));
    ToolButton1->setAutoRaise(true);
    ToolButton1->setFixedSize(87, 23);
    connect(ToolButton1, &QToolButton::clicked, this, &TTopWindow::ToolButton1Click);
    bar.addWidget(ToolButton1);
    bar.addSeparator();
}

void TTopWindow::BuildChart(const TLayout& layout)
{
    auto* below = new QWidget(&ClientArea());
    auto* row = new QHBoxLayout(below);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(layout.LeftPanel);

    pie_ = new TStatisticsPie(QStringLiteral("流量統計圖"), below);
    row->addWidget(pie_, 1);
    row->addSpacing(layout.RightPanel);
    ClientLayout().addWidget(below, 1);
}

void TTopWindow::FormCreate()
{
    QueryTop(ed_startdate->date().toString(kDateFormat), ed_enddate->date().toString(kDateFormat), ed_top->text(),
             QStringLiteral("sendlen"));
}

void TTopWindow::ToolButton1Click()
{
    QueryTop(ed_startdate->date().toString(kDateFormat), ed_enddate->date().toString(kDateFormat), ed_top->text(),
             rb_send->isChecked() ? QStringLiteral("sendlen") : QStringLiteral("reclen"));
}

void TTopWindow::QueryTop(const QString& start, const QString& end, const QString& count, const QString& mode)
{
    const std::optional<int> top = TopCount(count.trimmed());
    if (!top) {
        ShowMsg(QStringLiteral("Top 筆數必須是正整數: ") + count, mkWarning);
        return;
    }
    const TTopRequest request{start, end, *top, mode == QLatin1String("sendlen") ? TTrafficMode::Send : TTrafficMode::Receive};
    const std::shared_ptr<const TTopQuery> query = MakeQuery(request);
    RunQuery(query, [this, label = query->PieLabelField()](const TStatisticsTable& rows) { pie_->Fill(PieSlices(rows, label)); });
}

QPieSeries& TTopWindow::Series1() const
{
    return pie_->Series();
}

QChart& TTopWindow::DBChart1() const
{
    return pie_->Chart();
}

Tfmtopuser::Tfmtopuser(Tfmmain& main) : TTopWindow(main, {QStringLiteral("Top User"), 236, 137, 124})
{
    setObjectName(QStringLiteral("fmtopuser"));
    FormCreate();
}

Tfmtopservice::Tfmtopservice(Tfmmain& main) : TTopWindow(main, {QStringLiteral("Top Service"), 260, 101, 94})
{
    setObjectName(QStringLiteral("fmtopservice"));
    FormCreate();
}

Tfmtopdest::Tfmtopdest(Tfmmain& main) : TTopWindow(main, {QStringLiteral("Top Dest."), 232, 101, 94})
{
    setObjectName(QStringLiteral("fmtopdest"));
    FormCreate();
}
