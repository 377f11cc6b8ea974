// Tcalcanylform: the statistics window base: toolbar strip, grid over the query's rows, title-click sort.
#include "viewer/frame/calc_any_form.h"

#include "viewer/frame/main_window.h"
#include "viewer/frame/viewer_fonts.h"

#include <QHeaderView>
#include <QPalette>

Tcalcanylform::Tcalcanylform(Tfmmain& main, TChildForm* owner)
    : TChildForm(main, owner), worker_(std::make_unique<TQueryWorker>(main.DatabaseSource()))
{
    worker_->BusyChanged = [this](bool) { UpdateBusy(); };
    worker_->DatabaseNews = [this](const TDatabaseNews& news) { MainWindow().ReportDatabaseProblem(news); };
    setFont(KaiFont(15));
    QWidget* body = &ClientArea();
    body->resize(893, 593);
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

    mDataSet = new TStatisticsModel(this);
    mDataSet->setObjectName(QStringLiteral("mDataSet"));
    wwDBGrid = new QTableView(body);
    wwDBGrid->setObjectName(QStringLiteral("wwDBGrid"));
    wwDBGrid->setModel(mDataSet);
    wwDBGrid->setFont(MingFont(15));
    wwDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    wwDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid->setWordWrap(true);
    wwDBGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    wwDBGrid->setAlternatingRowColors(true);
    QPalette palette = wwDBGrid->palette();
    palette.setColor(QPalette::AlternateBase, QColor(240, 251, 255));
    wwDBGrid->setPalette(palette);
    QHeaderView* titles = wwDBGrid->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setFont(KaiFont(15));
    // The toolkit's money green behind the titles.
    titles->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: rgb(192, 220, 192); "
                                         "border: 1px solid rgb(160, 160, 160); padding: 2px; }"));
    wwDBGrid->verticalHeader()->setDefaultSectionSize(wwDBGrid->fontMetrics().height() + 6);
    wwDBGrid->verticalHeader()->setFixedWidth(14);
    connect(titles, &QHeaderView::sectionClicked, this, &Tcalcanylform::wwDBGridTitleButtonClick);
    layout->addWidget(wwDBGrid, 1);
    clientLayout_ = layout;

    SetOpensMaximized(true);
}

Tcalcanylform::~Tcalcanylform()
{
    // The worker goes first: it cancels what runs, and nothing arrives once it is gone.
    worker_.reset();
    MainWindow().SetQueryBusy(this, false);
}

void Tcalcanylform::RunQuery(std::shared_ptr<const TStatisticsQuery> query, TRowsShown shown)
{
    ShowColumns(*query);
    RunJob<TStatisticsResult>([query](TTrafficDatabase& database) { return query->Run(database); },
                              [this, shown = std::move(shown)](TStatisticsResult& result) {
                                  const TStatisticsTable& rows = ShowResult(result);
                                  if (shown) shown(rows);
                              });
}

void Tcalcanylform::ShowColumns(const TStatisticsQuery& query)
{
    if (!mDataSet->Table().Columns().empty()) return;
    mDataSet->SetTable(TStatisticsTable({}, {}, query.Columns()));
    ApplyColumnWidths();
}

const TStatisticsTable& Tcalcanylform::ShowResult(TStatisticsResult& result)
{
    mDataSet->SetTable(std::move(result.Table));
    ApplyColumnWidths();
    return mDataSet->Table();
}

bool Tcalcanylform::QueryBusy() const
{
    return worker_->Busy() || (report_ != nullptr && report_->Busy());
}

void Tcalcanylform::CancelQuery()
{
    worker_->Cancel();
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
    connect(&report, &TPrintReport::Finished, &report, &QObject::deleteLater);
}

void Tcalcanylform::UpdateBusy()
{
    const bool busy = QueryBusy();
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
    if (widthsFor_ == static_cast<int>(columns.size())) return;
    widthsFor_ = static_cast<int>(columns.size());
    // Widths are given in characters of the grid's font.
    const int character = wwDBGrid->fontMetrics().averageCharWidth();
    for (std::size_t i = 0; i < columns.size(); ++i)
        wwDBGrid->setColumnWidth(static_cast<int>(i), columns[i].Width * character + 8);
}

void Tcalcanylform::wwDBGridTitleButtonClick(int column)
{
    mDataSet->TitleClicked(column);
}

void Tcalcanylform::FormClose()
{
    CancelQuery();
    mDataSet->SetTable(TStatisticsTable());
}
