// Tcalcanylform: the statistics window base: toolbar strip, grid over the query's rows, title-click sort.
#include "viewer/shell/calc_any_form.h"

#include "viewer/shell/main_window.h"
#include "viewer/shell/viewer_fonts.h"

#include <QHeaderView>
#include <QPalette>

// Builds the body from the top down: a 33-pixel strip holding the toolbar, then the grid, which
// takes all spare height because of its stretch of 1.
Tcalcanylform::Tcalcanylform(Tfmmain& main, TChildForm* owner) : TChildForm(main, owner)
{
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

    // The form owns the model, and the model is the grid's only data. RunQuery and FormClose
    // replace whole tables in it.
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
    // Each row is one line of the grid's font plus 6 pixels.
    wwDBGrid->verticalHeader()->setDefaultSectionSize(wwDBGrid->fontMetrics().height() + 6);
    wwDBGrid->verticalHeader()->setFixedWidth(14);
    // Title clicks go to the model, which does the sorting.
    connect(titles, &QHeaderView::sectionClicked, this, &Tcalcanylform::wwDBGridTitleButtonClick);
    layout->addWidget(wwDBGrid, 1);
    // Kept so ClientLayout can give windows this same layout, letting them add widgets below the
    // grid.
    clientLayout_ = layout;

    SetOpensMaximized(true);
}

const TStatisticsTable& Tcalcanylform::RunQuery(const TStatisticsQuery& query)
{
    // The table moves into the model whatever the outcome. The widths follow because they depend
    // on the new column count, and then the main window reports any database problem.
    TStatisticsResult result = query.Run(MainWindow().Database());
    mDataSet->SetTable(std::move(result.Table));
    ApplyColumnWidths();
    MainWindow().ReportDatabaseProblem();
    return mDataSet->Table();
}

void Tcalcanylform::ApplyColumnWidths()
{
    const auto& columns = mDataSet->Table().Columns();
    // Widths are set once per column count. A later query with the same number of columns keeps
    // the current widths, including any the user dragged.
    if (widthsFor_ == static_cast<int>(columns.size())) return;
    widthsFor_ = static_cast<int>(columns.size());
    // Widths are given in characters of the grid's font.
    const int character = wwDBGrid->fontMetrics().averageCharWidth();
    // For example, a width of 10 characters at an average character width of 7 pixels gives 10 × 7
    // + 8 = 78 pixels.
    for (std::size_t i = 0; i < columns.size(); ++i)
        wwDBGrid->setColumnWidth(static_cast<int>(i), columns[i].Width * character + 8);
}

void Tcalcanylform::wwDBGridTitleButtonClick(int column)
{
    mDataSet->TitleClicked(column);
}

void Tcalcanylform::FormClose()
{
    // Closing swaps in an empty table, which drops the rows. widthsFor_ is left unchanged.
    mDataSet->SetTable(TStatisticsTable());
}
