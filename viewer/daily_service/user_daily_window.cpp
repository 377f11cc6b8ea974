// Tfminsideuserdialy: every user's traffic on one day, with the hourly breakdown of the current user.
#include "viewer/daily_service/user_daily_window.h"

#include "viewer/daily_service/res_inside_user_dialy.h"
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/frame/main_window.h"
#include "viewer/frame/statistics_pie.h"
#include "viewer/query/value_format.h"
#include "viewer/frame/toolbar_controls.h"
#include "viewer/frame/viewer_fonts.h"
#include "viewer/query/traffic_dates.h"
#include "viewer/user/user_time_dest_window.h"

#include <QAction>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// The chart's title when no user's hours are shown; ShowHours puts the user's address in front of
// it.
QString ChartTitle()
{
    return QCoreApplication::translate("Tfminsideuserdialy", "分時流量統計圖");
}

// The chart with each hour's volume written above its point in the hour table's short form
// (the series' own labels would print "8.74337e+06"). A double click on an hour tells which one.
class THourChartView final : public QChartView {
public:
    THourChartView(QChart* chart, QAreaSeries* area, QWidget* parent) : QChartView(chart, parent), area_(area) {}

    // The hour's row nearest to a point of the view, or -1 outside the plot or without hours.
    int HourAt(const QPoint& point) const
    {
        // One point per hour row, since FillHours puts the hour table's rows into the upper
        // series.
        const int count = static_cast<int>(area_->upperSeries()->count());
        const QPointF scene = mapToScene(point);
        // The plot area is widened by 8 pixels on each side, so a click just beside the first or
        // last hour still counts.
        if (count == 0 || !chart()->plotArea().adjusted(-8, -8, 8, 8).contains(chart()->mapFromScene(scene))) return -1;
        const QPointF value = chart()->mapToValue(chart()->mapFromScene(scene), area_);
        // x is the row index (FillHours puts row r at x = r), so x = 3.4 rounds to row 3; the
        // clamp keeps a click in the widened margin on the first or last row.
        return std::clamp(static_cast<int>(std::lround(value.x())), 0, count - 1);
    }

    // Set by the window to OpenHour; when it is empty, a double click goes to QChartView as usual.
    std::function<void(int row)> HourDoubleClicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const int row = HourAt(event->position().toPoint());
        if (row >= 0 && HourDoubleClicked) HourDoubleClicked(row);
        else QChartView::mouseDoubleClickEvent(event);
    }

    void drawForeground(QPainter* painter, const QRectF& rect) override
    {
        // The base drawing comes first, so the values are painted over the chart.
        QChartView::drawForeground(painter, rect);
        painter->save();
        painter->setFont(ViewerFont(11));
        painter->setPen(palette().color(QPalette::Text));
        const QFontMetrics metrics(painter->font());
        // A value that would run into one already written (neighbouring hours of a narrow chart)
        // is left out; the hour table has every value.
        std::vector<QRectF> written;
        for (const QPointF& point : area_->upperSeries()->points()) {
            // Hours without traffic get no value text.
            if (point.y() <= 0) continue;
            const QString text = FormatVolume(static_cast<int64_t>(point.y()));
            const QPointF at = chart()->mapToScene(chart()->mapToPosition(point, area_));
            // The text is centred over the point, with its baseline 4 pixels above it; place
            // covers the text's whole height for the overlap test.
            const QRectF place(at.x() - metrics.horizontalAdvance(text) / 2.0, at.y() - 4 - metrics.ascent(), metrics.horizontalAdvance(text),
                               metrics.height());
            // Two pixels of extra room on each side keep neighbouring values from touching.
            const QRectF apart = place.adjusted(-2, 0, 2, 0);
            if (std::any_of(written.begin(), written.end(), [&](const QRectF& other) { return apart.intersects(other); })) continue;
            painter->drawText(QPointF(place.left(), at.y() - 4), text);
            written.push_back(place);
        }
        painter->restore();
    }

private:
    QAreaSeries* area_;
};

}

Tfminsideuserdialy::Tfminsideuserdialy(Tfmmain& main) : Tcalcanylform(main)
{
    setObjectName(QStringLiteral("fminsideuserdialy"));
    setWindowTitle(QCoreApplication::translate("Tfminsideuserdialy", "使用者每日流量統計"));

    QToolBar& bar = ToolBar();
    bar.setFont(ViewerFont(13));
    bar.setStyleSheet(QStringLiteral("QToolBar, QToolButton, QRadioButton { color: navy; }"));
    // The date box starts at the main window's today; RestoreControls may replace it below.
    TDateBox* date = DateBox(&bar, "DateEdit1", main.Today());
    DateEdit1 = date;
    bar.addWidget(DateEdit1);
    // Enter in the date box runs the query.
    connect(date, &TDateBox::ReturnPressed, this, &Tfminsideuserdialy::ToolButton6Click);
    const TModeButtons modes = ModeButtons(bar);
    rb_send = modes.Send;
    rb_rec = modes.Receive;
    bar.addSeparator();
    ToolButton6 = ToolButton(&bar, "ToolButton6", QCoreApplication::translate("Tfminsideuserdialy", "   查詢   "),
                             QCoreApplication::translate("Tfminsideuserdialy", "列出這一天每個使用者的流量"));
    bar.addWidget(ToolButton6);
    bar.addSeparator();
    ToolButton4 = ToolButton(&bar, "ToolButton4", QCoreApplication::translate("Tfminsideuserdialy", "列印"),
                             QCoreApplication::translate("Tfminsideuserdialy", "預覽並列印每日流量報表"));
    bar.addWidget(ToolButton4);
    // The day's report for the date and mode shown, previewed when its rows arrive.
    connect(ToolButton4, &QToolButton::clicked, this, [this] {
        // The report is built for the date and mode that the toolbar shows when the button is
        // clicked.
        NewReport<Tresinsideuserdialy>().PrintReport(DateText(), Mode());
    });
    // Each radio button queries in its own mode, not in whatever Mode() reads at that moment.
    connect(rb_send, &QRadioButton::clicked, this, &Tfminsideuserdialy::rb_sendClick);
    connect(rb_rec, &QRadioButton::clicked, this, &Tfminsideuserdialy::rb_recClick);
    connect(ToolButton6, &QToolButton::clicked, this, &Tfminsideuserdialy::ToolButton6Click);

    BuildBottomPanel();
    // Each new list of users goes through ModelReset, which chooses the current row and so starts
    // the hours query.
    connect(&Model(), &QAbstractItemModel::modelReset, this, &Tfminsideuserdialy::ModelReset);
    connect(Grid().selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // Only a change of row loads hours; moving between columns of the same row does
                // not.
                if (current.isValid() && current.row() != previous.row()) mDataSetAfterScroll();
            });

    SetExportCaption([this] { return TExportCaption{QStringLiteral("user-day"), DateText(), {}, ModeWord(Mode())}; });
    // Today, sent; or what this window last queried, when the viewer remembers.
    RestoreControls();
    // Runs after RestoreControls, so the first list uses the restored date and mode.
    QueryUsers(DateText(), Mode());
}

void Tfminsideuserdialy::BuildBottomPanel()
{
    auto* bottom = new QWidget(&ClientArea());
    bottom->setObjectName(QStringLiteral("Panel2"));
    bottom->setMinimumHeight(160);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    DBChart1 = new QChart();
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    DBChart1->setTitle(ChartTitle());
    StyleChart(*DBChart1, palette());
    DBChart1->legend()->hide();
    DBChart1->setMargins(QMargins(4, 2, 4, 2));
    // points_ is the upper line of the area series; it is the series that FillHours fills and
    // HourAt and drawForeground read.
    points_ = new QLineSeries(DBChart1);
    Series1 = new QAreaSeries(points_);
    Series1->setName(QStringLiteral("Series1"));
    // A colour band across the hours in place of one colour per point.
    QLinearGradient hours(0, 0, 1, 0);
    // In bounding-box mode, 0 to 1 spans the area's own width, so the band runs from the first
    // hour to the last at any chart size.
    hours.setCoordinateMode(QGradient::ObjectBoundingMode);
    hours.setColorAt(0.0, QColor(255, 80, 80));
    hours.setColorAt(0.25, QColor(255, 200, 60));
    hours.setColorAt(0.5, QColor(90, 200, 90));
    hours.setColorAt(0.75, QColor(70, 140, 255));
    hours.setColorAt(1.0, QColor(170, 90, 220));
    Series1->setBrush(hours);
    Series1->setPen(QPen(QColor(60, 60, 60), 1));
    DBChart1->addSeries(Series1);
    auto* axisX = new QCategoryAxis(DBChart1);
    // Each category label sits on its value, so an hour's label stands under its point and not
    // between two points.
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisX->setLabelsFont(ViewerFont(11));
    // A narrow chart labels every second or third hour (LabelHours) rather than cutting each label.
    axisX->setTruncateLabels(false);
    // Volumes read in the grids' short form (K, M, G) at round marks.
    auto* axisY = new QCategoryAxis(DBChart1);
    axisY->setObjectName(QStringLiteral("VolumeAxis"));
    axisY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisY->setLabelsFont(ViewerFont(11));
    DBChart1->addAxis(axisX, Qt::AlignBottom);
    // A change of the plot area (for example on a resize) works out the label step again.
    connect(DBChart1, &QChart::plotAreaChanged, this, &Tfminsideuserdialy::LabelHours);
    DBChart1->addAxis(axisY, Qt::AlignLeft);
    Series1->attachAxis(axisX);
    Series1->attachAxis(axisY);
    auto* hourChart = new THourChartView(DBChart1, Series1, bottom);
    hourChart->HourDoubleClicked = [this](int hour) { OpenHour(hour); };
    chartView_ = hourChart;
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setToolTip(QCoreApplication::translate("Tfminsideuserdialy", "按兩下一個時段:該時段的目地IP分析"));
    // A day without users says so in the chart too.
    chartEmpty_ = new QLabel(QCoreApplication::translate("Tfminsideuserdialy", "此期間無資料"), chartView_);
    chartEmpty_->setObjectName(QStringLiteral("EmptyText"));
    chartEmpty_->setAlignment(Qt::AlignCenter);
    chartEmpty_->setFont(ViewerFont(17));
    chartEmpty_->setStyleSheet(QStringLiteral("background: transparent"));
    chartEmpty_->setForegroundRole(QPalette::PlaceholderText);
    // Mouse events pass through the label, so double clicks still reach the chart view.
    chartEmpty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    chartEmpty_->hide();
    chartView_->installEventFilter(this);
    row->addWidget(chartView_, 1);

    auto* right = new QWidget(bottom);
    right->setFixedWidth(228);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSpacing(4);
    // A button drawn as one (not flat), so that it does not read as the table's heading.
    ToolButton1 = ToolButton(right, "ToolButton1", QCoreApplication::translate("Tfminsideuserdialy", "目地IP分析"),
                             QCoreApplication::translate("Tfminsideuserdialy", "所選時段的目地IP分析(也可在圖或表中按兩下時段)"));
    ToolButton1->setAutoRaise(false);
    ToolButton1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(ToolButton1, &QToolButton::clicked, this, &Tfminsideuserdialy::ToolButton1Click);
    column->addWidget(ToolButton1);
    HourTable = new QTableWidget(0, 2, right);
    HourTable->setObjectName(QStringLiteral("Grid"));
    HourTable->setHorizontalHeaderLabels({QCoreApplication::translate("Tfminsideuserdialy", "時段"),
                                          QCoreApplication::translate("Tfminsideuserdialy", "流量")});
    HourTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    HourTable->horizontalHeader()->setStretchLastSection(true);
    HourTable->verticalHeader()->hide();
    HourTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    HourTable->setSelectionMode(QAbstractItemView::SingleSelection);
    HourTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HourTable->setShowGrid(true);
    HourTable->setColumnWidth(0, 80);
    // Rows are one text line tall plus 4 pixels.
    HourTable->verticalHeader()->setDefaultSectionSize(HourTable->fontMetrics().height() + 4);
    connect(HourTable, &QTableWidget::currentCellChanged, this,
            [this](int currentRow, int, int previousRow, int) {
                // Records the chosen hour in SelectedHour; a move within the same row is ignored.
                if (currentRow >= 0 && currentRow != previousRow) GridSelectCell(currentRow);
            });
    connect(HourTable, &QTableWidget::cellDoubleClicked, this, [this](int hourRow, int) { OpenHour(hourRow); });
    // The hours export as the grids do, from the table's menu.
    HourTable->setContextMenuPolicy(Qt::ActionsContextMenu);
    // QT_TRANSLATE_NOOP only marks the captions for translation; the QAction below translates them
    // in the Tcalcanylform context.
    for (const auto& [caption, format] : {std::pair{QT_TRANSLATE_NOOP("Tcalcanylform", "匯出 CSV..."), TGridFormat::Csv},
                                          std::pair{QT_TRANSLATE_NOOP("Tcalcanylform", "匯出 XLSX..."), TGridFormat::Xlsx}}) {
        auto* action = new QAction(QCoreApplication::translate("Tcalcanylform", caption), HourTable);
        // Exports hours_, the rows behind the chart and the hour table, not the users' grid.
        connect(action, &QAction::triggered, this, [this, format] { ExportRowsChosen(hours_, QStringLiteral("user-hours"), format); });
        HourTable->addAction(action);
    }
    column->addWidget(HourTable, 1);
    row->addWidget(right);

    AddBelowGrid(bottom);
}

void Tfminsideuserdialy::OpenHour(int row)
{
    const QTableWidgetItem* hour = HourTable->item(row, 0);
    // A row without an hour item (for example, out of range) does nothing.
    if (hour == nullptr) return;
    // SelectedHour is set before ToolButton1Click, which sends it to the analysis window.
    SelectedHour = hour->text();
    HighlightSelectedHour();
    ToolButton1Click();
}

QString Tfminsideuserdialy::DateText() const
{
    // The :: calls the free DateText that reads a date box, not this member, which would call
    // itself.
    return ::DateText(*DateEdit1);
}

TTrafficMode Tfminsideuserdialy::Mode() const
{
    return TModeButtons{rb_send, rb_rec}.Mode();
}

void Tfminsideuserdialy::QueryUsers(const QString& date, TTrafficMode mode)
{
    // The old user's points go at once, before the new list arrives.
    points_->clear();
    RememberControls();
    // The reset of the grid's rows moves to the first row, which rebuilds its hours.
    usersPending_ = true;
    // The lambda captures a copy of the query, so it outlives this call while the job runs.
    const TUserDayQuery query(date, mode);
    ShowColumns(query);
    RunJob<TStatisticsResult>([query](TTrafficStore& database) { return query.Run(database); },
                              [this](TStatisticsResult& result) {
                                  // Cleared before ShowResult, so that the row change the new rows
                                  // cause gets through to ShowHours.
                                  usersPending_ = false;
                                  ShowResult(result);
                              });
}

void Tfminsideuserdialy::ModelReset()
{
    // The "no data" label covers the chart only while the list is empty.
    chartEmpty_->setVisible(Model().rowCount() == 0);
    if (Model().rowCount() == 0) {
        // No user: nothing of the previous user's day stays on show.
        pendingIp_.clear();
        pendingMac_.clear();
        ClearHours(ChartTitle());
        return;
    }
    // Without a requested user, or when it is not listed, the first row becomes current.
    int current = 0;
    if (!pendingIp_.isEmpty()) {
        const TStatisticsTable& users = Model().Table();
        for (int shown = 0; shown < Model().rowCount(); ++shown) {
            // Rows are searched in the order shown; TableRow maps each shown row to its row in the
            // table, where the values are read.
            const std::size_t row = Model().TableRow(shown);
            // Both the address and the hardware address must match.
            if (users.Value(row, QStringLiteral("u_localip")).toString() == pendingIp_ &&
                users.Value(row, QStringLiteral("u_lmac")).toString() == pendingMac_) {
                current = shown;
                break;
            }
        }
        // The request holds for this list only; a later list starts again at its first row.
        pendingIp_.clear();
        pendingMac_.clear();
    }
    // Making the row current emits currentRowChanged, which loads that user's hours.
    Grid().setCurrentIndex(Model().index(current, 0));
}

void Tfminsideuserdialy::ShowDay(const QString& date, TTrafficMode mode, const QString& ip, const QString& mac)
{
    // The date text is read with kDateFormat, the "yyyy/mm/dd" form the queries use.
    DateEdit1->setDate(QDate::fromString(date, kDateFormat));
    TModeButtons{rb_send, rb_rec}.SetMode(mode);
    // Set before QueryUsers, since ModelReset reads them when the list arrives.
    pendingIp_ = ip;
    pendingMac_ = mac;
    QueryUsers(date, mode);
}

QString Tfminsideuserdialy::CurrentUserField(const QString& field) const
{
    const std::optional<std::size_t> current = CurrentRow();
    // Without a current row each field is an empty string.
    if (!current) return {};
    return Model().Table().Value(*current, field).toString();
}

void Tfminsideuserdialy::mDataSetAfterScroll()
{
    ShowHours(DateText(), CurrentUserField(QStringLiteral("u_localip")), CurrentUserField(QStringLiteral("u_lmac")), Mode());
}

void Tfminsideuserdialy::ShowHours(const QString& date, const QString& ip, const QString& mac, TTrafficMode mode)
{
    // A new list of users brings its own first row's hours; a row of the list it replaces has none.
    if (usersPending_) return;
    // The main window's Now() decides whether the day is today and, if so, the last hour; the
    // query is captured by copy.
    RunJob<TStatisticsResult>([query = TUserHoursQuery(date, ip, mac, mode, MainWindow().Now())](TTrafficStore& database) { return query.Run(database); },
                              [this, ip](TStatisticsResult& result) {
                                  // The old hours are cleared only when the new ones arrive, and
                                  // the title shows the user's address.
                                  ClearHours(QCoreApplication::translate("Tfminsideuserdialy", "%1 分時流量統計圖").arg(ip));
                                  hours_ = std::move(result.Table);
                                  FillHours();
                              });
}

void Tfminsideuserdialy::ClearHours(const QString& title)
{
    points_->clear();
    DBChart1->setTitle(title);
    hours_ = TStatisticsTable();
    // Blocked so that emptying the table does not emit currentCellChanged and change SelectedHour.
    const QSignalBlocker quiet(HourTable);
    HourTable->setRowCount(0);
    // The values in drawForeground are painted over the viewport, so it is repainted once the
    // points are gone.
    chartView_->viewport()->update();
}

void Tfminsideuserdialy::FillHours()
{
    const int count = static_cast<int>(hours_.RowCount());
    auto* axisX = qobject_cast<QCategoryAxis*>(DBChart1->axes(Qt::Horizontal).value(0));
    auto* axisY = qobject_cast<QCategoryAxis*>(DBChart1->axes(Qt::Vertical).value(0));
    // The old hour and volume marks are removed before any new ones are added.
    for (const QString& label : axisX->categoriesLabels()) axisX->remove(label);
    for (const QString& label : axisY->categoriesLabels()) axisY->remove(label);
    // Reset to 0 so LabelHours adds labels again even when the new step equals the old one.
    labelledStep_ = 0;
    // No hours: both axes stay without labels; ClearHours has already emptied the table and the
    // points.
    if (count == 0) return;

    const QSignalBlocker quiet(HourTable);
    HourTable->setRowCount(count);
    QList<QPointF> points;
    qlonglong highest = 0;
    for (int row = 0; row < count; ++row) {
        const QString label = hours_.Value(row, TUserHoursQuery::kHourField).toString();
        const qlonglong bytes = hours_.Value(row, TStatisticsQuery::kVolumeField).toLongLong();
        // The x value is the row index, the mapping that HourAt and LabelHours rely on.
        points.append(QPointF(row, static_cast<double>(bytes)));
        highest = std::max(highest, bytes);
        auto* hour = new QTableWidgetItem(label);
        hour->setBackground(QColor(212, 208, 200));
        HourTable->setItem(row, 0, hour);
        auto* volume = new QTableWidgetItem(hours_.Value(row, TUserHoursQuery::kHourVolumeField).toString());
        // The table shows the short volume; the tooltip gives the exact count.
        volume->setToolTip(FormatCount(bytes));
        volume->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        HourTable->setItem(row, 1, volume);
    }
    points_->replace(points);
    // Half an hour of room after the last point for its value.
    axisX->setRange(0, std::max(1.0, count - 0.5));
    axisX->setStartValue(0);
    LabelHours();
    // Room above the highest point for its value.
    const std::vector<int64_t> marks = VolumeAxisMarks(static_cast<int64_t>(static_cast<double>(highest) * 1.15));
    for (const int64_t mark : marks) axisY->append(FormatVolume(mark), static_cast<double>(mark));
    axisY->setStartValue(0);
    axisY->setRange(0, static_cast<double>(marks.back()));
    chartView_->viewport()->update();
    // Refilling the table loses the highlight, so it is put back on SelectedHour.
    HighlightSelectedHour();
}

void Tfminsideuserdialy::HighlightSelectedHour()
{
    // Blocked so that selecting a row here does not go back through GridSelectCell.
    const QSignalBlocker quiet(HourTable);
    // An empty SelectedHour matches nothing, so the table's selection is cleared.
    const QList<QTableWidgetItem*> found = SelectedHour.isEmpty() ? QList<QTableWidgetItem*>()
                                                                  : HourTable->findItems(SelectedHour, Qt::MatchExactly);
    for (QTableWidgetItem* item : found) {
        // Only hour labels in column 0 count, not a volume text that happens to read the same.
        if (item->column() != 0) continue;
        HourTable->setCurrentCell(item->row(), 0);
        HourTable->selectRow(item->row());
        return;
    }
    // When no row has the hour, no cell is current and nothing is selected.
    HourTable->setCurrentCell(-1, -1);
    HourTable->clearSelection();
}

void Tfminsideuserdialy::rb_sendClick()
{
    QueryUsers(DateText(), TTrafficMode::Send);
}

void Tfminsideuserdialy::rb_recClick()
{
    QueryUsers(DateText(), TTrafficMode::Receive);
}

void Tfminsideuserdialy::ToolButton6Click()
{
    QueryUsers(DateText(), Mode());
    // Set after the query starts; FillHours highlights "00" again once the new hours arrive.
    SelectedHour = QStringLiteral("00");
    HighlightSelectedHour();
}

void Tfminsideuserdialy::GridSelectCell(int row)
{
    if (const QTableWidgetItem* hour = HourTable->item(row, 0)) SelectedHour = hour->text();
}

void Tfminsideuserdialy::ToolButton1Click()
{
    // The gate brings an open analysis window to the front and says no; this window then
    // refills the one it opened.
    if (MainWindow().CanOpenChild(Tfminsideusertimedest::staticMetaObject)) {
        timeDest_ = new Tfminsideusertimedest(MainWindow(), this);
        MainWindow().AddChild(timeDest_);
    }
    // Nothing to refill when the gate refused and this window has no open analysis window.
    if (timeDest_ == nullptr) return;
    timeDest_->ShowDetail(DateText(), SelectedHour, CurrentUserField(QStringLiteral("u_localip")),
                          CurrentUserField(QStringLiteral("u_lmac")), Mode(), QStringLiteral("0"));
}

void Tfminsideuserdialy::LabelHours()
{
    const int count = static_cast<int>(hours_.RowCount());
    auto* axisX = qobject_cast<QCategoryAxis*>(DBChart1->axes(Qt::Horizontal).value(0));
    if (count == 0 || axisX == nullptr) return;
    // Every hour where each label has room ("00" and a gap), else every second, third, ... hour.
    const QFontMetrics metrics(axisX->labelsFont());
    // At least 1 pixel, so that the division below never divides by zero.
    const double room = std::max(1.0, DBChart1->plotArea().width());
    // For example, 24 hours with "00" 14 pixels wide need 24 × 20 = 480 pixels; a 240-pixel plot
    // gives a step of 2, so every second hour is labelled.
    const int step = std::clamp(static_cast<int>(std::ceil(count * (metrics.horizontalAdvance(QStringLiteral("00")) + 6) / room)), 1, count);
    // A resize that keeps the same step leaves the labels as they are.
    if (step == labelledStep_) return;
    labelledStep_ = step;
    for (const QString& label : axisX->categoriesLabels()) axisX->remove(label);
    // Labels go at rows 0, step, 2 × step and so on, each at its row's x value.
    for (int row = 0; row < count; row += step) axisX->append(hours_.Value(row, TUserHoursQuery::kHourField).toString(), row);
}

bool Tfminsideuserdialy::eventFilter(QObject* watched, QEvent* event)
{
    // On each resize of the chart view, the "no data" label is made to fill it again.
    if (watched == chartView_ && event->type() == QEvent::Resize) chartEmpty_->setGeometry(chartView_->rect());
    return Tcalcanylform::eventFilter(watched, event);
}
