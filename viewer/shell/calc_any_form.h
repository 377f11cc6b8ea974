// Tcalcanylform: the statistics window base: toolbar strip, grid over the query's rows, title-click sort.
#pragma once

#include "viewer/shell/child_form.h"
#include "viewer/shell/statistics_model.h"
#include "viewer/shell/statistics_query.h"

#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

class Tcalcanylform : public TChildForm {
    Q_OBJECT
public:
    explicit Tcalcanylform(Tfmmain& main, TChildForm* owner = nullptr);

    // Runs the query on the main window's connection and shows its rows, sorted by the clicked
    // title if there was one. A failure leaves the grid empty and tells the main window's
    // status bar once. Returns the rows shown.
    const TStatisticsTable& RunQuery(const TStatisticsQuery& query);

    TStatisticsModel& Model() const { return *mDataSet; }
    QTableView& Grid() const { return *wwDBGrid; }
    QToolBar& ToolBar() const { return *ToolBar1; }
    // The window's body: the grid, then whatever the window adds below it.
    QVBoxLayout& ClientLayout() const { return *clientLayout_; }

    // The grid's title click; a window may connect its own instead.
    void wwDBGridTitleButtonClick(int column);

protected:
    void FormClose() override;

private:
    void ApplyColumnWidths();

    QWidget* Panel1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QTableView* wwDBGrid = nullptr;
    TStatisticsModel* mDataSet = nullptr;
    QVBoxLayout* clientLayout_ = nullptr;
    int widthsFor_ = -1;   // column count the widths were set for
};
