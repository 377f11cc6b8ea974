// Tfmoverview: the overview of a date range: its totals beside the range before, traffic over time, the top fives.
#include "viewer/overview/overview_window.h"

#include "viewer/frame/bar_chart.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/toolbar_controls.h"
#include "viewer/frame/viewer_fonts.h"
#include "viewer/query/value_format.h"
#include "viewer/rankings/top_windows.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The two colours that mark sent and received everywhere: the cards' captions, the time chart's
// sets and the top charts' bars.
const QColor kSentColour(47, 110, 186);
const QColor kReceivedColour(230, 140, 40);

// A rich-text label on the base colour with a frame, of fixed height and growing width, so the two
// cards share the row evenly.
QLabel* TotalCard(const char* name, QWidget* parent)
{
    auto* card = new QLabel(parent);
    card->setObjectName(QLatin1String(name));
    card->setTextFormat(Qt::RichText);
    card->setFrameShape(QFrame::StyledPanel);
    card->setMargin(6);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return card;
}

}

// Without a given clock the window asks the main window for today each time it is needed; the
// worker runs queries on the main window's database source.
Tfmoverview::Tfmoverview(Tfmmain& main, TClock today)
    : TChildForm(main), today_(today ? std::move(today) : TClock([&main] { return main.Today(); })),
      worker_(std::make_unique<TQueryWorker>(main.DatabaseSource()))
{
    setObjectName(QStringLiteral("fmoverview"));
    setWindowTitle(QCoreApplication::translate("Tfmoverview", "流量總覽"));
    setFont(ViewerFont(13));
    // The worker's busy state and database problems are passed on to the main window, which shows
    // them for this window.
    worker_->BusyChanged = [this](bool busy) { MainWindow().SetQueryBusy(this, busy); };
    worker_->DatabaseNews = [this](const TDatabaseNews& news) { MainWindow().ReportDatabaseProblem(news); };

    QWidget* body = &ClientArea();
    body->resize(QSize(893, 593));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(4);
    auto* bar = new QToolBar(body);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    BuildToolbar(*bar);
    layout->addWidget(bar);

    auto* totals = new QHBoxLayout();
    sentTotal_ = TotalCard("SentTotal", body);
    receivedTotal_ = TotalCard("ReceivedTotal", body);
    totals->addWidget(sentTotal_);
    totals->addWidget(receivedTotal_);
    layout->addLayout(totals);

    // The time chart is vertical; its clicks go to TimeClicked, and it gets stretch 5 against the
    // top charts' 4.
    timeChart_ = new TBarChart(QCoreApplication::translate("Tfmoverview", "流量趨勢"), Qt::Vertical, body);
    timeChart_->setObjectName(QStringLiteral("TimeChart"));
    timeChart_->setMinimumHeight(150);
    connect(timeChart_, &TBarChart::CategoryClicked, this, &Tfmoverview::TimeClicked);
    layout->addWidget(timeChart_, 5);

    auto* tops = new QHBoxLayout();
    tops->setSpacing(4);
    // Each top chart's click carries its part, captured by value, so TopClicked knows which of the
    // three was clicked.
    const auto top = [&](TBarChart*& chart, const char* name, const char* title, const QString& part) {
        chart = new TBarChart(QCoreApplication::translate("Tfmoverview", title), Qt::Horizontal, body);
        chart->setObjectName(QLatin1String(name));
        chart->setMinimumHeight(150);
        connect(chart, &TBarChart::CategoryClicked, this, [this, part](int index) { TopClicked(part, index); });
        tops->addWidget(chart);
    };
    // QT_TRANSLATE_NOOP only marks the titles for the translation tools; the translate call inside
    // the helper looks them up at run time.
    top(userBars_, "UserBars", QT_TRANSLATE_NOOP("Tfmoverview", "前 5 名使用者"), TOverviewQuery::kUserPart);
    top(serviceBars_, "ServiceBars", QT_TRANSLATE_NOOP("Tfmoverview", "前 5 名服務"), TOverviewQuery::kServicePart);
    top(destBars_, "DestBars", QT_TRANSLATE_NOOP("Tfmoverview", "前 5 名目的地"), TOverviewQuery::kDestPart);
    layout->addLayout(tops, 4);

    // This month, whatever was shown last time: the overview is where a day at the desk starts.
    const TDateRange month = QuickRangeDates(TQuickRange::ThisMonth, today_());
    // Setting both boxes and running the query here means the window opens with this month already
    // asked for.
    ed_startdate->setDate(month.Start);
    ed_enddate->setDate(month.End);
    ToolButton1Click();
}

Tfmoverview::~Tfmoverview()
{
    // The worker is destroyed first, then the busy mark this window may have set through
    // BusyChanged is cleared.
    worker_.reset();
    MainWindow().SetQueryBusy(this, false);
}

void Tfmoverview::BuildToolbar(QToolBar& bar)
{
    bar.setFont(ViewerFont(13));
    // Both boxes start on today until the constructor sets the month.
    TDateBox* start = DateBox(&bar, "ed_startdate", today_());
    TDateBox* end = DateBox(&bar, "ed_enddate", today_());
    ed_startdate = start;
    ed_enddate = end;
    bar.addWidget(ed_startdate);
    bar.addWidget(new QLabel(QStringLiteral(" ~ "), &bar));
    bar.addWidget(ed_enddate);
    // The quick range button fills both boxes and then runs the query.
    bar.addWidget(QuickRangeButton(&bar, *ed_startdate, *ed_enddate, today_, [this] { ToolButton1Click(); }));
    connect(start, &TDateBox::ReturnPressed, this, &Tfmoverview::ToolButton1Click);
    connect(end, &TDateBox::ReturnPressed, this, &Tfmoverview::ToolButton1Click);
    bar.addSeparator();
    bar.addWidget(new QLabel(QCoreApplication::translate("Tfmoverview", "排行:"), &bar));
    // Changing the mode runs the query again, as the top charts depend on it.
    const TModeButtons modes = ModeButtons(bar, [this] { ToolButton1Click(); });
    rb_send = modes.Send;
    rb_rec = modes.Receive;
    bar.addSeparator();
    ToolButton1 = ToolButton(&bar, "ToolButton1", QCoreApplication::translate("Tfmoverview", "查詢"), QCoreApplication::translate("Tfmoverview", "這段期間的總流量、每日(或每小時)流量與前 5 名"));
    connect(ToolButton1, &QToolButton::clicked, this, &Tfmoverview::ToolButton1Click);
    bar.addWidget(ToolButton1);
}

TTrafficMode Tfmoverview::Mode() const
{
    return TModeButtons{rb_send, rb_rec}.Mode();
}

QString Tfmoverview::StartText() const
{
    return DateText(*ed_startdate);
}

QString Tfmoverview::EndText() const
{
    return DateText(*ed_enddate);
}

void Tfmoverview::ToolButton1Click()
{
    // Nothing runs when RangeAccepted turns the boxes down.
    if (!RangeAccepted(*ed_startdate, *ed_enddate)) return;
    ShowRange(StartText(), EndText(), Mode());
}

void Tfmoverview::ShowRange(const QString& start, const QString& end, TTrafficMode mode)
{
    // The boxes and mode buttons are set from the arguments, so the toolbar shows what is asked
    // for even when a chart click or another window calls this.
    ed_startdate->setDate(QDate::fromString(start, kDateFormat));
    ed_enddate->setDate(QDate::fromString(end, kDateFormat));
    TModeButtons{rb_send, rb_rec}.SetMode(mode);
    const TOverviewRequest request{start, end, mode};
    // The query is captured by value for the worker; shown_ is set only in the done callback,
    // together with the rows, so the fills use the request that produced them, not boxes edited
    // since.
    worker_->Run<TStatisticsResult>([query = TOverviewQuery(request)](TTrafficStore& database) { return query.Run(database); },
                                    [this, request](TStatisticsResult& result) {
                                        shown_ = request;
                                        ShowOverview(result);
                                    });
}

void Tfmoverview::ShowOverview(TStatisticsResult& result)
{
    // A failure was told in the status bar; the window then shows nothing rather than old rows.
    overview_ = std::move(result.Table);
    FillTotals();
    FillTime();
    for (const QString& part : {TOverviewQuery::kUserPart, TOverviewQuery::kServicePart, TOverviewQuery::kDestPart}) FillTop(part);
}

// A scan of every row on each call; the fill and click handlers call it again rather than keep the
// indexes.
std::vector<std::size_t> Tfmoverview::PartRows(const QString& part) const
{
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < overview_.RowCount(); ++row)
        if (overview_.Value(row, TOverviewQuery::kPartField).toString() == part) rows.push_back(row);
    return rows;
}

void Tfmoverview::FillTotals()
{
    const std::vector<std::size_t> total = PartRows(TOverviewQuery::kTotalPart);
    const std::vector<std::size_t> previous = PartRows(TOverviewQuery::kPreviousPart);
    const auto card = [&](QLabel& label, const QString& caption, const QString& volumeField, const QString& changeField, const QColor& colour) {
        // Without a total or previous row, as after a failed run, the card shows its caption and a
        // dash and loses its tooltip.
        if (total.empty() || previous.empty()) {
            label.setText(QStringLiteral("<b>%1</b><br>-").arg(caption.toHtmlEscaped()));
            label.setToolTip({});
            return;
        }
        const qlonglong now = overview_.Value(total.front(), volumeField).toLongLong();
        const qlonglong before = overview_.Value(previous.front(), volumeField).toLongLong();
        const QVariant change = overview_.Value(total.front(), changeField);
        QString changeText = QCoreApplication::translate("Tfmoverview", "前期無資料");
        // A null change means the previous range had 0 bytes, so the text stays the one for no
        // earlier data.
        if (change.isValid() && !change.isNull()) {
            const double percent = change.toDouble();
            // Arrows say which way it went; the sign says it too for those who cannot see colour.
            changeText = QStringLiteral("%1 %2 %").arg(percent > 0 ? QStringLiteral("▲") : percent < 0 ? QStringLiteral("▼") : QStringLiteral("="),
                                                        (percent > 0 ? QStringLiteral("+") : QString()) + FormatDecimals(percent, 2));
        }
        // Three lines, every inserted text escaped for rich text: caption and range, the volume
        // large with its change, and the previous range with its volume in grey.
        label.setText(QStringLiteral("<span style='color:%1'><b>%2</b></span> &nbsp; %3<br>"
                                     "<span style='font-size:22px'><b>%4</b></span> &nbsp; %5<br>"
                                     "<span style='color:gray'>%6 %7: %8</span>")
                          .arg(colour.name(), caption.toHtmlEscaped(), overview_.Value(total.front(), TOverviewQuery::kItemField).toString().toHtmlEscaped(),
                               FormatVolume(now), changeText.toHtmlEscaped(), QCoreApplication::translate("Tfmoverview", "前期").toHtmlEscaped(),
                               overview_.Value(previous.front(), TOverviewQuery::kItemField).toString().toHtmlEscaped(), FormatVolume(before)));
        // The tooltip gives both totals as exact byte counts beside the card's rounded volumes.
        label.setToolTip(QCoreApplication::translate("Tfmoverview", "本期 %1 位元組,前期 %2 位元組").arg(FormatCount(now), FormatCount(before)));
    };
    card(*sentTotal_, QCoreApplication::translate("Tfmoverview", "傳送流量"), TOverviewQuery::kSentField, TOverviewQuery::kSentChangeField, kSentColour);
    card(*receivedTotal_, QCoreApplication::translate("Tfmoverview", "接收流量"), TOverviewQuery::kReceivedField, TOverviewQuery::kReceivedChangeField, kReceivedColour);
}

void Tfmoverview::FillTime()
{
    // The unit comes from shown_, the request the rows were read for, which is the unit Read
    // chose.
    const bool hourly = SeriesUnitOf(shown_.Start, shown_.End) == TSeriesUnit::Hour;
    std::vector<std::size_t> rows = PartRows(hourly ? TOverviewQuery::kHourPart : TOverviewQuery::kDayPart);
    QStringList labels;
    QStringList tips;
    TBarChart::TSet sent{QCoreApplication::translate("Tfmoverview", "傳送流量"), kSentColour, {}};
    TBarChart::TSet received{QCoreApplication::translate("Tfmoverview", "接收流量"), kReceivedColour, {}};
    for (const std::size_t row : rows) {
        const QString item = overview_.Value(row, TOverviewQuery::kItemField).toString();
        const qlonglong sentBytes = overview_.Value(row, TOverviewQuery::kSentField).toLongLong();
        const qlonglong receivedBytes = overview_.Value(row, TOverviewQuery::kReceivedField).toLongLong();
        // Days read as month/day below the bars; the tooltip has the whole date.
        labels << (hourly ? item : item.mid(5));
        // An hour's tooltip is the shown day, a space, the hour and ":00", such as day " 07:00"; a
        // day's is the whole date.
        tips << QCoreApplication::translate("Tfmoverview", "%1\n傳送 %2 位元組\n接收 %3 位元組").arg(hourly ? shown_.Start + QLatin1Char(' ') + item + QStringLiteral(":00") : item,
                                                     FormatCount(sentBytes), FormatCount(receivedBytes));
        sent.Values.push_back(sentBytes);
        received.Values.push_back(receivedBytes);
    }
    timeChart_->Chart().setTitle(hourly ? QCoreApplication::translate("Tfmoverview", "%1 每小時流量(按一下時段:當日的使用者每日流量)").arg(shown_.Start)
                                        : QCoreApplication::translate("Tfmoverview", "每日流量(按一下日期:該日的總覽)"));
    // Labels, tips and both sets hold one entry per row, in the same order.
    timeChart_->Fill(labels, {sent, received}, tips);
}

TBarChart& Tfmoverview::TopChart(const QString& part) const
{
    // Any part other than service or dest falls back to the user chart.
    if (part == TOverviewQuery::kServicePart) return *serviceBars_;
    if (part == TOverviewQuery::kDestPart) return *destBars_;
    return *userBars_;
}

void Tfmoverview::FillTop(const QString& part)
{
    const bool sending = shown_.Mode == TTrafficMode::Send;
    QStringList labels;
    QStringList tips;
    TBarChart::TSet volume{sending ? QCoreApplication::translate("Tfmoverview", "傳送流量") : QCoreApplication::translate("Tfmoverview", "接收流量"), sending ? kSentColour : kReceivedColour, {}};
    for (const std::size_t row : PartRows(part)) {
        const QString item = overview_.Value(row, TOverviewQuery::kItemField).toString();
        const QString name = overview_.Value(row, TOverviewQuery::kNameField).toString();
        const qlonglong bytes = overview_.Value(row, sending ? TOverviewQuery::kSentField : TOverviewQuery::kReceivedField).toLongLong();
        // As the grids name them: the host or service name where there is one, else the address.
        labels << DisplayText(name.isEmpty() ? item : name);
        QString tip = DisplayText(name.isEmpty() ? item : name + QStringLiteral(" (") + item + QLatin1Char(')'));
        tips << tip + QLatin1Char('\n') + QCoreApplication::translate("Tfmoverview", "%1 位元組").arg(FormatCount(bytes));
        volume.Values.push_back(bytes);
    }
    TopChart(part).Fill(labels, {volume}, tips);
}

void Tfmoverview::TimeClicked(int index)
{
    const bool hourly = SeriesUnitOf(shown_.Start, shown_.End) == TSeriesUnit::Hour;
    const std::vector<std::size_t> rows = PartRows(hourly ? TOverviewQuery::kHourPart : TOverviewQuery::kDayPart);
    // A click outside the rows now shown does nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return;
    // A day click shows the overview for that one day in the same mode, which then lists its
    // hours.
    if (!hourly) {
        const QString day = overview_.Value(rows[static_cast<std::size_t>(index)], TOverviewQuery::kItemField).toString();
        ShowRange(day, day, shown_.Mode);
        return;
    }
    // An hour click opens the users' traffic of the shown day when the main window offers
    // OpenUserDay; the hour clicked is not passed on.
    if (MainWindow().OpenUserDay) MainWindow().OpenUserDay(shown_.Start, shown_.Mode, {}, {});
}

void Tfmoverview::TopClicked(const QString& part, int index)
{
    // The bar clicked only selects the chart: the top window shows the whole top list for the same
    // range and mode.
    if (index < 0 || static_cast<std::size_t>(index) >= PartRows(part).size()) return;
    TTopWindow* window = nullptr;
    if (part == TOverviewQuery::kUserPart) window = MainWindow().OpenOrShowChild<Tfmtopuser>();
    else if (part == TOverviewQuery::kServicePart) window = MainWindow().OpenOrShowChild<Tfmtopservice>();
    else window = MainWindow().OpenOrShowChild<Tfmtopdest>();
    // Nothing happens when the main window returns no window.
    if (window != nullptr) window->ShowRange(shown_.Start, shown_.End, shown_.Mode);
}
