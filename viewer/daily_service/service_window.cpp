// Tfminsideinservice: the service interval window, a grid of services with their shares and a protocol-family pie.
#include "viewer/daily_service/service_window.h"

#include "viewer/daily_service/res_inside_in_service.h"
#include "viewer/daily_service/service_queries.h"
#include "viewer/query/protocol_share_query.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/frame/toolbar_controls.h"
#include "viewer/query/traffic_dates.h"

#include <QCoreApplication>
#include <QLabel>

Tfminsideinservice::Tfminsideinservice(Tfmmain& main) : Tcalcanylform(main)
{
    setObjectName(QStringLiteral("fminsideinservice"));
    setWindowTitle(QCoreApplication::translate("Tfminsideinservice", "服務統計"));
    BuildToolbar();

    DBChart1_ = PieStrip(*this, QCoreApplication::translate("Tfminsideinservice", "TYPE流量統計分析"));
    DBChart1_->setObjectName(QStringLiteral("DBChart1"));
    SetExportCaption([this] {
        return TExportCaption{QStringLiteral("services"), DateText(*ed_startdate), DateText(*ed_enddate), ModeWord(TModeButtons{rb_send, rb_rec}.Mode())};
    });
    // Today, sent; or what this window last queried, when the viewer remembers.
    RestoreControls();

    ToolButton1Click();
}

void Tfminsideinservice::BuildToolbar()
{
    QToolBar& bar = ToolBar();
    TDateBox* start = DateBox(&bar, "ed_startdate", MainWindow().Today());
    TDateBox* end = DateBox(&bar, "ed_enddate", MainWindow().Today());
    ed_startdate = start;
    ed_enddate = end;
    bar.addWidget(ed_startdate);
    bar.addWidget(new QLabel(QStringLiteral(" ~ "), &bar));
    bar.addWidget(ed_enddate);
    bar.addWidget(QuickRangeButton(
        &bar, *ed_startdate, *ed_enddate, [this] { return MainWindow().Today(); }, [this] { ToolButton1Click(); }));
    // Enter in a date box runs the query.
    connect(start, &TDateBox::ReturnPressed, this, &Tfminsideinservice::ToolButton1Click);
    connect(end, &TDateBox::ReturnPressed, this, &Tfminsideinservice::ToolButton1Click);
    // A click on a radio button runs the query at once.
    const TModeButtons modes = ModeButtons(bar, [this] { ToolButton1Click(); });
    rb_send = modes.Send;
    rb_rec = modes.Receive;

    ToolButton1 = ToolButton(&bar, "ToolButton1", QCoreApplication::translate("Tfminsideinservice", "   查詢   "),
                             QCoreApplication::translate("Tfminsideinservice", "列出這段期間每種服務的流量"));
    connect(ToolButton1, &QToolButton::clicked, this, &Tfminsideinservice::ToolButton1Click);
    bar.addWidget(ToolButton1);
    bar.addSeparator();
    ToolButton3 = ToolButton(&bar, "ToolButton3", QCoreApplication::translate("Tfminsideinservice", "列印"),
                             QCoreApplication::translate("Tfminsideinservice", "預覽並列印服務統計報表"));
    // The service report for the dates and mode shown, previewed when its rows arrive.
    connect(ToolButton3, &QToolButton::clicked, this, [this] {
        NewReport<Tresinsideinservice>().PrintReport(DateText(*ed_startdate), DateText(*ed_enddate),
                                                     TModeButtons{rb_send, rb_rec}.Mode());
    });
    bar.addWidget(ToolButton3);
}

void Tfminsideinservice::ToolButton1Click()
{
    if (!RangeAccepted(*ed_startdate, *ed_enddate)) return;
    RememberControls();
    QueryServices(DateText(*ed_startdate), DateText(*ed_enddate), TModeButtons{rb_send, rb_rec}.Mode());
}

void Tfminsideinservice::QueryServices(const QString& start, const QString& end, TTrafficMode mode)
{
    const TServiceRequest request{start, end, mode};
    ShowColumns(TServiceTrafficQuery(request));
    // The services and the protocol pie come from one moment of the file.
    struct TServices {
        TStatisticsResult Services;
        TStatisticsResult Protocols;
    };
    RunJob<TServices>(
        [request](TTrafficStore& database) {
            // The pie takes every direction and the sent bytes, whatever the mode.
            return TServices{TServiceTrafficQuery(request).Run(database),
                             TProtocolShareQuery(request.Start, request.End).Run(database)};
        },
        [this](TServices& result) {
            ShowResult(result.Services);
            DBChart1_->Fill(PieSlices(result.Protocols.Table, {TProtocolShareQuery::kLabelField, {}, {}}));
        });
}
