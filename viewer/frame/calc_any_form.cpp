// Tcalcanylform: the statistics window base: toolbar strip, grid over the query's rows, title-click sort.
#include "viewer/frame/calc_any_form.h"

#include "viewer/export/export_view.h"

#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "viewer/frame/toolbar_controls.h"
#include "viewer/frame/viewer_fonts.h"
#include "viewer/report/report_export.h"

#include <algorithm>
#include <numeric>

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPalette>
#include <QSaveFile>
#include <QSplitter>

namespace {

QString NoRowsText()
{
    // Used when the query returned no rows at all; NoMatchText is used when rows exist but the
    // filter hides every one. ModelReset chooses between them.
    return QCoreApplication::translate("Tcalcanylform", "此期間無資料");
}

QString NoMatchText()
{
    return QCoreApplication::translate("Tcalcanylform", "沒有符合篩選的資料");
}

}

// The worker is built on the main window's database source. The body is stacked top to bottom as
// the toolbar strip, the filter row, then a splitter holding the grid, with any chart added later
// by AddBelowGrid.
Tcalcanylform::Tcalcanylform(Tfmmain& main, TChildForm* owner)
    : TChildForm(main, owner), worker_(std::make_unique<TQueryWorker>(main.DatabaseSource()))
{
    // Busy state is recomputed from both the worker and any print report, not taken from the flag
    // passed in.
    worker_->BusyChanged = [this](bool) { UpdateBusy(); };
    worker_->DatabaseNews = [this](const TDatabaseNews& news) { MainWindow().ReportDatabaseProblem(news); };
    setFont(ViewerFont(13));
    QWidget* body = &ClientArea();
    body->resize(kStatisticsClientSize);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(body);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(33);
    auto* strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(2, 0, 2, 0);
    ToolBar1 = new QToolBar(Panel1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    strip->addWidget(ToolBar1);
    layout->addWidget(Panel1);
    BuildFilterRow(*layout);

    mDataSet = new TStatisticsModel(this);
    mDataSet->setObjectName(QStringLiteral("mDataSet"));
    wwDBGrid = new QTableView(body);
    wwDBGrid->setObjectName(QStringLiteral("wwDBGrid"));
    wwDBGrid->setModel(mDataSet);
    wwDBGrid->setFont(ViewerFont(13));
    wwDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    wwDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A name too long for its column ends in "…"; the tooltip has it whole.
    wwDBGrid->setWordWrap(false);
    wwDBGrid->setTextElideMode(Qt::ElideRight);
    wwDBGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    wwDBGrid->setAlternatingRowColors(true);
    QPalette palette = wwDBGrid->palette();
    palette.setColor(QPalette::AlternateBase, QColor(240, 251, 255));
    wwDBGrid->setPalette(palette);
    QHeaderView* titles = wwDBGrid->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setFont(ViewerFont(13));
    // The toolkit's money green behind the titles.
    titles->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: rgb(192, 220, 192); "
                                         "border: 1px solid rgb(160, 160, 160); padding: 2px; }"));
    // Row height is the font's height plus 6 px.
    wwDBGrid->verticalHeader()->setDefaultSectionSize(wwDBGrid->fontMetrics().height() + 6);
    wwDBGrid->verticalHeader()->setFixedWidth(14);
    // The indicator stays hidden until ModelReset shows the data set's own sort.
    titles->setSortIndicatorShown(false);
    // Title clicks go to wwDBGridTitleButtonClick, which lets the data set sort, rather than to
    // the view's built-in sorting.
    connect(titles, &QHeaderView::sectionClicked, this, &Tcalcanylform::wwDBGridTitleButtonClick);
    // The grid and the chart below it share the height as the person drags the line between them.
    splitter_ = new QSplitter(Qt::Vertical, body);
    splitter_->setObjectName(QStringLiteral("GridChartSplitter"));
    // Neither the grid nor the chart below it can be dragged down to nothing.
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(wwDBGrid);
    connect(splitter_, &QSplitter::splitterMoved, this, &Tcalcanylform::RememberSplitter);
    layout->addWidget(splitter_, 1);
    clientLayout_ = layout;
    mDataSet->SetVolumeUnits(main.VolumeUnits());

    // As a child of the viewport, the text lies over the rows' area; the event filter keeps it the
    // viewport's size.
    emptyText_ = new QLabel(NoRowsText(), wwDBGrid->viewport());
    emptyText_->setObjectName(QStringLiteral("EmptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setFont(ViewerFont(17));
    emptyText_->setForegroundRole(QPalette::PlaceholderText);
    emptyText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyText_->hide();
    wwDBGrid->viewport()->installEventFilter(this);
    connect(mDataSet, &QAbstractItemModel::modelReset, this, &Tcalcanylform::ModelReset);

    // The right-click menu lists exactly the actions added to the grid: resetting the order and
    // the two exports.
    wwDBGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* resetOrder = new QAction(QCoreApplication::translate("Tcalcanylform", "恢復排行順序"), wwDBGrid);
    resetOrder->setObjectName(QStringLiteral("ResetOrderAction"));
    connect(resetOrder, &QAction::triggered, this, &Tcalcanylform::ResetOrder);
    wwDBGrid->addAction(resetOrder);
    // QT_TRANSLATE_NOOP only marks the captions for translation; the translate call below looks
    // them up in the same context.
    for (const auto& [caption, format] : {std::pair{QT_TRANSLATE_NOOP("Tcalcanylform", "匯出 CSV..."), TGridFormat::Csv},
                                          std::pair{QT_TRANSLATE_NOOP("Tcalcanylform", "匯出 XLSX..."), TGridFormat::Xlsx}}) {
        auto* action = new QAction(QCoreApplication::translate("Tcalcanylform", caption), wwDBGrid);
        connect(action, &QAction::triggered, this, [this, format] { ExportChosen(format); });
        wwDBGrid->addAction(action);
    }

    SetOpensMaximized(true);
    // Restored from maximized, the window has room for its grid and its chart side by side in
    // height; the main window fits it into its area.
    resize(size().expandedTo(kStatisticsClientSize + (size() - contentsRect().size())));
}

Tcalcanylform::~Tcalcanylform()
{
    // The worker goes first: it cancels what runs, and nothing arrives once it is gone.
    worker_.reset();
    // Clears this window's busy mark in the main window, since UpdateBusy can no longer run for
    // it.
    MainWindow().SetQueryBusy(this, false);
}

void Tcalcanylform::RunQuery(std::shared_ptr<const TStatisticsQuery> query, TRowsShown shown)
{
    // The column titles show while the query is still running.
    ShowColumns(*query);
    // The job holds the shared query by value, so it outlives this call on the worker thread;
    // shown is moved into the done callback.
    RunJob<TStatisticsResult>([query](TTrafficStore& database) { return query->Run(database); },
                              [this, shown = std::move(shown)](TStatisticsResult& result) {
                                  const TStatisticsTable& rows = ShowResult(result);
                                  if (shown) shown(rows);
                              });
}

void Tcalcanylform::ShowColumns(const TStatisticsQuery& query)
{
    // Only an empty grid takes the query's columns; once a result has set columns, this does
    // nothing.
    if (!mDataSet->Table().Columns().empty()) return;
    mDataSet->SetTable(TStatisticsTable({}, {}, query.Columns()));
    ApplyColumnWidths();
}

const TStatisticsTable& Tcalcanylform::ShowResult(TStatisticsResult& result)
{
    // From now on an empty grid may show its empty text; before the first result it stays blank.
    resultShown_ = true;
    // The table is moved out of the result, which is left without it.
    mDataSet->SetTable(std::move(result.Table));
    // The widths are recomputed only when the column count differs from the last time.
    ApplyColumnWidths();
    return mDataSet->Table();
}

bool Tcalcanylform::QueryBusy() const
{
    // report_ is a QPointer, so a report that has already been deleted counts as not busy.
    return worker_->Busy() || (report_ != nullptr && report_->Busy());
}

void Tcalcanylform::CancelQuery()
{
    worker_->Cancel();
    // Deleting the report turns report_ null; with no report this deletes a null pointer, which
    // does nothing.
    delete report_.data();
    UpdateBusy();
}

const TDatabaseSource& Tcalcanylform::DatabaseSource() const
{
    return MainWindow().DatabaseSource();
}

void Tcalcanylform::AdoptReport(TPrintReport& report)
{
    report_ = &report;
    connect(&report, &TPrintReport::BusyChanged, this, &Tcalcanylform::UpdateBusy);
    // The report deletes itself once Finished is emitted; report_ then becomes null.
    connect(&report, &TPrintReport::Finished, &report, &QObject::deleteLater);
}

void Tcalcanylform::UpdateBusy()
{
    const bool busy = QueryBusy();
    // Only a change of state touches the cursor and the main window.
    if (busy == busy_) return;
    busy_ = busy;
    // The busy cursor is the window's own; the rest of the viewer stays as it is.
    if (busy) setCursor(Qt::BusyCursor);
    else unsetCursor();
    MainWindow().SetQueryBusy(this, busy);
}

void Tcalcanylform::ApplyColumnWidths()
{
    const auto& columns = mDataSet->Table().Columns();
    // widthsFor_ starts at -1, so the first call always computes the widths.
    if (widthsFor_ == static_cast<int>(columns.size())) return;
    widthsFor_ = static_cast<int>(columns.size());
    // Widths are given in characters of the grid's font; a character is at least a digit wide, so
    // that a column of N characters shows N characters of an address whatever the font's average.
    const QFontMetrics metrics = wwDBGrid->fontMetrics();
    // With an average width of 6 px and a digit of 7 px, a character counts as 7, so a
    // 15-character column is 15 × 7 + 8 = 113 px.
    const int character = std::max(metrics.averageCharWidth(), metrics.horizontalAdvance(QLatin1Char('0')));
    columnWidths_.clear();
    for (const TStatisticsColumn& column : columns) columnWidths_.push_back(column.Width * character + 8);
    FitColumns();
}

void Tcalcanylform::FitColumns()
{
    // The columns keep their widths' proportions and together fill the grid's width; a grid
    // narrower than their widths scrolls instead.
    const int given = std::accumulate(columnWidths_.begin(), columnWidths_.end(), 0);
    const int room = wwDBGrid->viewport()->width();
    // With no columns there is nothing to fit.
    if (given <= 0) return;
    int used = 0;
    for (std::size_t i = 0; i < columnWidths_.size(); ++i) {
        int width = columnWidths_[i];
        // Widths 100 and 200 (300 in all) in 600 px of room become 200, and then 600 − 200 = 400
        // for the last column, which takes the remainder so rounding leaves no gap. When the room
        // is not larger than the widths, each column keeps its own width. The 64-bit product keeps
        // width × room from overflowing.
        if (room > given) width = i + 1 == columnWidths_.size() ? room - used : static_cast<int>(static_cast<int64_t>(width) * room / given);
        wwDBGrid->setColumnWidth(static_cast<int>(i), width);
        used += width;
    }
}

void Tcalcanylform::AddBelowGrid(QWidget* widget, int gridShare, int widgetShare)
{
    splitter_->addWidget(widget);
    // The grid is always the splitter's first widget, index 0.
    splitter_->setStretchFactor(0, gridShare);
    splitter_->setStretchFactor(splitter_->indexOf(widget), widgetShare);
    // The splitter scales these to its height; stretch factors alone would start from the grid's
    // size hint, which asks for every row.
    splitter_->setSizes({gridShare * 1000, widgetShare * 1000});
}

void Tcalcanylform::RememberSplitter()
{
    // Each move is saved under the window's object name, when the viewer has a memory.
    if (TWindowMemory* memory = MainWindow().Memory()) memory->SaveSplitter(objectName(), splitter_->saveState());
}

void Tcalcanylform::showEvent(QShowEvent* event)
{
    // The window's object name is set once its class's constructor has run: its place of the
    // line between grid and chart is read at its first showing.
    if (!splitterRestored_) {
        // Set before restoring, so that only the first showing reads the saved state.
        splitterRestored_ = true;
        if (const TWindowMemory* memory = MainWindow().Memory()) {
            const QByteArray state = memory->Splitter(objectName());
            // With no saved state, the shares set by AddBelowGrid stay.
            if (!state.isEmpty()) splitter_->restoreState(state);
        }
    }
    TChildForm::showEvent(event);
}

void Tcalcanylform::ShowVolumeUnits(bool units)
{
    mDataSet->SetVolumeUnits(units);
}

void Tcalcanylform::wwDBGridTitleButtonClick(int column)
{
    // When TitleClicked returns false for the column, SortColumn sorts it instead.
    if (!mDataSet->TitleClicked(column)) mDataSet->SortColumn(column);
}

void Tcalcanylform::ResetOrder()
{
    mDataSet->ResetOrder();
}

void Tcalcanylform::BuildFilterRow(QVBoxLayout& layout)
{
    auto* row = new QWidget(&ClientArea());
    row->setObjectName(QStringLiteral("FilterPanel"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(6);
    line->addWidget(new QLabel(QCoreApplication::translate("Tcalcanylform", "篩選:"), row));
    ed_filter = new QLineEdit(row);
    ed_filter->setObjectName(QStringLiteral("ed_filter"));
    ed_filter->setPlaceholderText(QCoreApplication::translate("Tcalcanylform", "IP、MAC、電腦名稱或服務"));
    ed_filter->setClearButtonEnabled(true);
    // Narrow enough that two windows side by side (tiled on a 1024 pixel screen) keep the row whole.
    ed_filter->setMinimumWidth(120);
    ed_filter->setMaximumWidth(300);
    // Every keystroke filters the rows again.
    connect(ed_filter, &QLineEdit::textChanged, this, [this](const QString& text) { mDataSet->SetFilter(text); });
    line->addWidget(ed_filter, 1);
    QToolButton* reset = ToolButton(row, "ResetOrder", QCoreApplication::translate("Tcalcanylform", "排行順序"),
                                    QCoreApplication::translate("Tcalcanylform", "恢復查詢的排行順序"));
    connect(reset, &QToolButton::clicked, this, &Tcalcanylform::ResetOrder);
    line->addWidget(reset);
    line->addStretch(1);
    // Export of what the grid shows, here and in the grid's menu.
    QToolButton* csv = ToolButton(row, "ExportCsv", QCoreApplication::translate("Tcalcanylform", "匯出 CSV"),
                                  QCoreApplication::translate("Tcalcanylform", "把表格中的資料存成 CSV 檔"));
    QToolButton* xlsx = ToolButton(row, "ExportXlsx", QCoreApplication::translate("Tcalcanylform", "匯出 XLSX"),
                                   QCoreApplication::translate("Tcalcanylform", "把表格中的資料存成 Excel 活頁簿"));
    connect(csv, &QToolButton::clicked, this, [this] { ExportChosen(TGridFormat::Csv); });
    connect(xlsx, &QToolButton::clicked, this, [this] { ExportChosen(TGridFormat::Xlsx); });
    line->addWidget(csv);
    line->addWidget(xlsx);
    layout.addWidget(row);
}

void Tcalcanylform::ModelReset()
{
    QHeaderView* titles = wwDBGrid->horizontalHeader();
    if (const auto sort = mDataSet->ShownSort()) {
        titles->setSortIndicatorShown(true);
        titles->setSortIndicator(sort->Column, sort->Order);
    } else {
        titles->setSortIndicatorShown(false);
    }
    // The text shows only after a result has arrived, while no row is shown and the columns are
    // known.
    const bool empty = resultShown_ && mDataSet->rowCount() == 0 && !mDataSet->Table().Columns().empty();
    // An empty table gives the no-data text; a table whose rows the filter hides gives the
    // no-match text.
    emptyText_->setText(mDataSet->Table().RowCount() == 0 ? NoRowsText() : NoMatchText());
    emptyText_->setGeometry(wwDBGrid->viewport()->rect());
    emptyText_->setVisible(empty);
}

bool Tcalcanylform::eventFilter(QObject* watched, QEvent* event)
{
    // Also called for events before the grid exists (the base watches its own widgets).
    if (wwDBGrid != nullptr && watched == wwDBGrid->viewport() && event->type() == QEvent::Resize) {
        emptyText_->setGeometry(wwDBGrid->viewport()->rect());
        // Each resize of the viewport spreads the columns over its new width.
        FitColumns();
    }
    return TChildForm::eventFilter(watched, event);
}

std::optional<std::size_t> Tcalcanylform::CurrentRow() const
{
    const QModelIndex current = wwDBGrid->currentIndex();
    if (!current.isValid()) return std::nullopt;
    // TableRow maps the shown row, after sorting and filtering, to the table's row; the result is
    // checked against the table's row count.
    const std::size_t row = mDataSet->TableRow(current.row());
    if (row >= mDataSet->Table().RowCount()) return std::nullopt;
    return row;
}

void Tcalcanylform::SetCurrentRow(int row)
{
    wwDBGrid->setCurrentIndex(mDataSet->index(row, 0));
}

void Tcalcanylform::FormClose()
{
    // Closing cancels any pending rows or report, then empties the grid.
    CancelQuery();
    mDataSet->SetTable(TStatisticsTable());
}

TStatisticsTable Tcalcanylform::ShownRows() const
{
    const TStatisticsTable& all = mDataSet->Table();
    std::vector<bool> calculated;
    // Each field's calculated flag is carried into the copy.
    for (int field = 0; field < all.Fields().size(); ++field) calculated.push_back(all.IsCalculated(field));
    TStatisticsTable shown(all.Fields(), calculated, all.Columns());
    // Rows are copied in the order and filtering that the grid shows.
    for (int row = 0; row < mDataSet->rowCount(); ++row) shown.AddRow(all.Row(mDataSet->TableRow(row)));
    return shown;
}

QString Tcalcanylform::SuggestedExportName(TGridFormat format) const
{
    // Without a caption provider, the view name is the window's object name and the dates and mode
    // are empty.
    const TExportCaption caption = exportCaption_ ? exportCaption_() : TExportCaption{objectName(), {}, {}, {}};
    return ::SuggestedExportName(caption.View, caption.Start, caption.End, caption.Mode, format);
}

bool Tcalcanylform::ExportGridTo(const QString& fileName, TGridFormat format)
{
    return ExportRowsTo(ShownRows(), fileName, format);
}

bool Tcalcanylform::ExportRowsTo(const TStatisticsTable& rows, const QString& fileName, TGridFormat format)
{
    // Unlike the suggested name, this uses an empty caption when there is no provider.
    const TExportCaption caption = exportCaption_ ? exportCaption_() : TExportCaption{};
    QString dates = caption.Start;
    // A range is joined as start~end; an empty end, or one equal to the start, leaves only the
    // start.
    if (!caption.End.isEmpty() && caption.End != caption.Start) dates += QLatin1Char('~') + caption.End;
    QByteArray bytes;
    QString error;
    // Never over the database or its companions, whatever name the dialog was given.
    const std::string target = ExportTargetProblem(fileName.toStdString(), MainWindow().DatabaseSource().Path);
    // An empty problem string means the target may be written.
    bool written = target.empty();
    if (!written) error = QString::fromStdString(target);
    // The bytes are built only when the target passed; the caption line is the dates, four spaces,
    // then the mode.
    written = written && GridExportBytes(rows, format, windowTitle(), dates + QStringLiteral("    ") + caption.Mode, &ExportReport, bytes, error);
    if (written) {
        std::string failure;
        written = WriteFileInPlace(fileName.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                   failure);
        // The error names the file and the writer's failure text.
        if (!written) error = QCoreApplication::translate("Tcalcanylform", "無法寫入 %1: %2").arg(fileName, QString::fromStdString(failure));
    }
    if (!written) {
        // A refused target, a failed build and a failed write all end in one error message.
        ShowMsg(error, mkError);
        return false;
    }
    ShowMsg(QCoreApplication::translate("Tcalcanylform", "已匯出 %1 筆資料到 %2").arg(QString::number(rows.RowCount()), fileName), mkInfo);
    return true;
}

void Tcalcanylform::ExportChosen(TGridFormat format)
{
    const TExportCaption caption = exportCaption_ ? exportCaption_() : TExportCaption{objectName(), {}, {}, {}};
    ExportRowsChosen(ShownRows(), caption.View, format);
}

void Tcalcanylform::ExportRowsChosen(const TStatisticsTable& rows, const QString& view, TGridFormat format)
{
    // The view name passed in replaces the caption's own, so rows such as the daily window's hours
    // export under a name of their own.
    TExportCaption caption = exportCaption_ ? exportCaption_() : TExportCaption{};
    const QString suggested = ::SuggestedExportName(view, caption.Start, caption.End, caption.Mode, format);
    const QString filter = format == TGridFormat::Csv ? QStringLiteral("CSV (*.csv)") : QStringLiteral("Excel (*.xlsx)");
    QString fileName = QFileDialog::getSaveFileName(this, QCoreApplication::translate("Tcalcanylform", "匯出"), suggested, filter);
    // A cancelled dialog returns an empty name, and nothing is written.
    if (fileName.isEmpty()) return;
    // The suffix is added only when the name lacks it, compared without regard to case, so
    // "report.CSV" is kept as it is.
    if (!fileName.endsWith(GridFormatSuffix(format), Qt::CaseInsensitive)) fileName += GridFormatSuffix(format);
    ExportRowsTo(rows, fileName, format);
}

void Tcalcanylform::RestoreControls()
{
    // The toolbar's controls are restored under the window's object name, only when the viewer has
    // a memory.
    if (const TWindowMemory* memory = MainWindow().Memory()) memory->RestoreControls(objectName(), *ToolBar1);
}

void Tcalcanylform::RememberControls()
{
    if (TWindowMemory* memory = MainWindow().Memory()) memory->SaveControls(objectName(), *ToolBar1);
}
