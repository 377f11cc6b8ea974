// Tfminsideinservice: the service interval window, a grid of services with their shares and a protocol-family pie.
#include "viewer/daily_service/service_window.h"

#include "viewer/daily_service/res_inside_in_service.h"
#include "viewer/daily_service/service_queries.h"
#include "viewer/query/protocol_share_query.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/frame/toolbar_controls.h"
#include "viewer/frame/viewer_fonts.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

const QString kDateFormat = QStringLiteral("yyyy/MM/dd");

}

Tfminsideinservice::Tfminsideinservice(Tfmmain& main) : Tcalcanylform(main)
{
    setObjectName(QStringLiteral("fminsideinservice"));
    setWindowTitle(QStringLiteral("服務統計"));
    BuildToolbar();

    // Below the grid: an empty panel, the pie, another empty panel, 243 pixels high.
    DBChart1_ = PieStrip(&ClientArea(), ClientLayout(), QStringLiteral("TYPE流量統計分析"), 204, 159);
    DBChart1_->setObjectName(QStringLiteral("DBChart1"));

    const QString today = QDate::currentDate().toString(kDateFormat);
    QueryServices(today, today, QStringLiteral("send"));
}

void Tfminsideinservice::BuildToolbar()
{
    QToolBar& bar = ToolBar();
    ed_startdate = DateBox(&bar, "ed_startdate");
    bar.addWidget(ed_startdate);
    bar.addWidget(new QLabel(QStringLiteral(" ~ "), &bar));
    ed_enddate = DateBox(&bar, "ed_enddate");
    bar.addWidget(ed_enddate);

    QPalette navy;
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    rb_send = new QRadioButton(QStringLiteral("傳送流量"), &bar);
    rb_send->setObjectName(QStringLiteral("rb_send"));
    rb_send->setChecked(true);
    rb_rec = new QRadioButton(QStringLiteral("接收流量"), &bar);
    rb_rec->setObjectName(QStringLiteral("rb_rec"));
    for (QRadioButton* button : {rb_send, rb_rec}) {
        button->setFont(KaiFont(15));
        button->setPalette(navy);
        bar.addWidget(button);
        // A click on a radio button runs the query at once.
        connect(button, &QRadioButton::clicked, this, &Tfminsideinservice::ToolButton1Click);
    }

    ToolButton1 = ToolButton(&bar, "ToolButton1", QStringLiteral("   查詢   "));
    connect(ToolButton1, &QToolButton::clicked, this, &Tfminsideinservice::ToolButton1Click);
    bar.addWidget(ToolButton1);
    bar.addSeparator();
    ToolButton3 = ToolButton(&bar, "ToolButton3", QStringLiteral("列印"));
    // The service report for the dates and mode shown, previewed when its rows arrive.
    connect(ToolButton3, &QToolButton::clicked, this, [this] {
        NewReport<Tresinsideinservice>().PrintReport(ed_startdate->date().toString(kDateFormat), ed_enddate->date().toString(kDateFormat),
                           rb_send->isChecked() ? QStringLiteral("send") : QStringLiteral("rec"));
    });
    bar.addWidget(ToolButton3);
}

void Tfminsideinservice::ToolButton1Click()
{
    QueryServices(ed_startdate->date().toString(kDateFormat), ed_enddate->date().toString(kDateFormat),
                  rb_send->isChecked() ? QStringLiteral("send") : QStringLiteral("rec"));
}

void Tfminsideinservice::QueryServices(const QString& start, const QString& end, const QString& mode)
{
    const TTrafficMode side = mode == QLatin1String("send") ? TTrafficMode::Send : TTrafficMode::Receive;
    const TServiceRequest request{start, end, side};
    ShowColumns(TServiceTrafficQuery(request));
    // The services and the protocol pie come from one moment of the file.
    struct TServices {
        TStatisticsResult Services;
        TStatisticsResult Protocols;
    };
    RunJob<TServices>(
        [request](TTrafficDatabase& database) {
            // The pie takes every direction and the sent bytes, whatever the mode.
            return TServices{TServiceTrafficQuery(request).Run(database),
                             TProtocolShareQuery(request.Start, request.End).Run(database)};
        },
        [this](TServices& result) {
            ShowResult(result.Services);
            DBChart1_->Fill(PieSlices(result.Protocols.Table, TProtocolShareQuery::kLabelField));
        });
}
