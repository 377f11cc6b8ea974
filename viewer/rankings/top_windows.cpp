// Tfmtopuser, Tfmtopservice and Tfmtopdest: the ranking windows, a grid and a pie over one query class each.
#include "viewer/rankings/top_windows.h"

#include "viewer/query/pie_slices.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/frame/toolbar_controls.h"
#include "viewer/query/traffic_dates.h"

#include <QCoreApplication>
#include <QLabel>

TTopWindow::TTopWindow(Tfmmain& main, const TLayout& layout) : Tcalcanylform(main)
{
    setWindowTitle(layout.Caption);
    BuildToolbar();
    // The caption is built when it is asked for, from the boxes and buttons as they are then, not
    // from the values of the last run.
    SetExportCaption([this, view = layout.ExportView] {
        return TExportCaption{view, DateText(*ed_startdate), DateText(*ed_enddate), ModeWord(TModeButtons{rb_send, rb_rec}.Mode())};
    });
    BuildChart();
}

void TTopWindow::BuildToolbar()
{
    QToolBar& bar = ToolBar();
    // Kept as TDateBox pointers so that their ReturnPressed signals can be connected; the members
    // only hold the QDateEdit part.
    TDateBox* start = DateBox(&bar, "ed_startdate", MainWindow().Today());
    TDateBox* end = DateBox(&bar, "ed_enddate", MainWindow().Today());
    ed_startdate = start;
    ed_enddate = end;
    bar.addWidget(ed_startdate);
    bar.addWidget(new QLabel(QStringLiteral(" ~ "), &bar));
    bar.addWidget(ed_enddate);
    // The quick-range button asks for today at the moment of the click, fills both boxes and then
    // runs the ranking.
    bar.addWidget(QuickRangeButton(
        &bar, *ed_startdate, *ed_enddate, [this] { return MainWindow().Today(); }, [this] { ToolButton1Click(); }));
    bar.addSeparator();
    bar.addWidget(new QLabel(QStringLiteral(" Top "), &bar));
    ed_top = new TIEdit(&bar);
    ed_top->setObjectName(QStringLiteral("ed_top"));
    // Starts the count at 10, replacing the "0" TIEdit sets.
    ed_top->setText(QStringLiteral("10"));
    ed_top->setFixedWidth(48);
    bar.addWidget(ed_top);
    // Enter in any of the boxes runs the ranking.
    connect(start, &TDateBox::ReturnPressed, this, &TTopWindow::ToolButton1Click);
    connect(end, &TDateBox::ReturnPressed, this, &TTopWindow::ToolButton1Click);
    connect(ed_top, &QLineEdit::returnPressed, this, &TTopWindow::ToolButton1Click);
    bar.addSeparator();

    // A click on a radio button runs the ranking at once.
    const TModeButtons modes = ModeButtons(bar, [this] { ToolButton1Click(); });
    rb_send = modes.Send;
    rb_rec = modes.Receive;
    bar.addSeparator();

    ToolButton1 = ToolButton(&bar, "ToolButton1", QCoreApplication::translate("TTopWindow", "   查詢   "),
                             QCoreApplication::translate("TTopWindow", "依日期、筆數與方向排出流量最大的項目"));
    connect(ToolButton1, &QToolButton::clicked, this, &TTopWindow::ToolButton1Click);
    bar.addWidget(ToolButton1);
    bar.addSeparator();
}

void TTopWindow::BuildChart()
{
    pie_ = PieStrip(*this, QCoreApplication::translate("TTopWindow", "流量統計圖"));
}

void TTopWindow::FormCreate()
{
    // Today, sent, the first ten; or what this window last queried, when the viewer remembers.
    RestoreControls();
    // Runs with the restored values. Unlike ToolButton1Click, it neither checks the range nor
    // remembers the controls.
    QueryTop(DateText(*ed_startdate), DateText(*ed_enddate), ed_top->text(), TModeButtons{rb_send, rb_rec}.Mode());
}

void TTopWindow::ToolButton1Click()
{
    // A refused range returns before RememberControls, so refused values are never stored.
    if (!RangeAccepted(*ed_startdate, *ed_enddate)) return;
    RememberControls();
    QueryTop(DateText(*ed_startdate), DateText(*ed_enddate), ed_top->text(), TModeButtons{rb_send, rb_rec}.Mode());
}

void TTopWindow::QueryTop(const QString& start, const QString& end, const QString& count, TTrafficMode mode)
{
    // Trimming accepts " 20 ", but the warning quotes the text as typed.
    const std::optional<int> top = TopCount(count.trimmed());
    if (!top) {
        ShowMsg(QCoreApplication::translate("TTopWindow", "Top 筆數必須是正整數: %1").arg(count), mkWarning);
        return;
    }
    const TTopRequest request{start, end, *top, mode};
    const std::shared_ptr<const TTopQuery> query = MakeQuery(request);
    // The pie naming is captured by value, so the callback needs no pointer to the query. The pie
    // is filled from the finished table.
    RunQuery(query, [this, label = query->PieNaming()](const TStatisticsTable& rows) { pie_->Fill(PieSlices(rows, label)); });
}

void TTopWindow::ShowRange(const QString& start, const QString& end, TTrafficMode mode)
{
    ed_startdate->setDate(QDate::fromString(start, kDateFormat));
    ed_enddate->setDate(QDate::fromString(end, kDateFormat));
    TModeButtons{rb_send, rb_rec}.SetMode(mode);
    // Goes through ToolButton1Click so that the range check and remembering also apply to ranges
    // opened from elsewhere.
    ToolButton1Click();
}

QPieSeries& TTopWindow::Series1() const
{
    return pie_->Series();
}

QChart& TTopWindow::DBChart1() const
{
    return pie_->Chart();
}

Tfmtopuser::Tfmtopuser(Tfmmain& main) : TTopWindow(main, {QStringLiteral("Top User"), QStringLiteral("top-users")})
{
    setObjectName(QStringLiteral("fmtopuser"));
    // Called here rather than in TTopWindow's constructor: QueryTop calls the virtual MakeQuery,
    // which reaches this class's override only once this constructor's body runs.
    FormCreate();
}

Tfmtopservice::Tfmtopservice(Tfmmain& main) : TTopWindow(main, {QStringLiteral("Top Service"), QStringLiteral("top-services")})
{
    setObjectName(QStringLiteral("fmtopservice"));
    FormCreate();
}

Tfmtopdest::Tfmtopdest(Tfmmain& main) : TTopWindow(main, {QStringLiteral("Top Dest."), QStringLiteral("top-dests")})
{
    setObjectName(QStringLiteral("fmtopdest"));
    FormCreate();
}
