// Tcalcanylform: the statistics window base: toolbar strip, grid over the query's rows, title-click sort.
#pragma once

#include "viewer/export/grid_export.h"
#include "viewer/frame/child_form.h"
#include "viewer/frame/print_report.h"
#include "viewer/query/query_worker.h"
#include "viewer/query/statistics_model.h"
#include "viewer/query/statistics_query.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QToolBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

class Tcalcanylform : public TChildForm {
    Q_OBJECT
public:
    // The client area of a statistics window at its normal size.
    static constexpr QSize kStatisticsClientSize{893, 593};

    explicit Tcalcanylform(Tfmmain& main, TChildForm* owner = nullptr);
    ~Tcalcanylform() override;

    // Runs the query on the window's worker thread. When its rows arrive they fill the grid,
    // sorted by the clicked title if there was one, and then shown runs with them; a failure
    // leaves the grid empty and tells the main window's status bar once. A newer request
    // supersedes this one: its rows never reach the grid.
    using TRowsShown = std::function<void(const TStatisticsTable&)>;
    void RunQuery(std::shared_ptr<const TStatisticsQuery> query, TRowsShown shown = {});
    // A refresh of several statements: job runs them together on the worker's connection (it
    // must hold its inputs by value and touch no widget); done gets the result on the window
    // thread, unless a newer request superseded it. RunQuery is one of these.
    template <class TResult>
    void RunJob(std::function<TResult(TTrafficStore&)> job, std::function<void(TResult&)> done)
    {
        worker_->Run(std::move(job), std::move(done));
    }
    // Until the grid has had rows, it shows this query's column titles (a window calls it before
    // its RunJob; RunQuery does).
    void ShowColumns(const TStatisticsQuery& query);
    // Puts a query's result into the grid (inside a RunJob's done); returns the rows shown.
    const TStatisticsTable& ShowResult(TStatisticsResult& result);
    // The window waits for rows (of the grid or of a print report).
    bool QueryBusy() const;
    // Supersedes whatever the window waits for; nothing of it arrives.
    void CancelQuery();

    // A print report of this window, for one print request: its query runs on a worker of its
    // own, the window shows it is busy meanwhile, and the report frees itself when its preview
    // closes. A report of this window still waiting for its rows is dropped.
    template <class TReport>
    TReport& NewReport()
    {
        delete report_.data();
        auto* report = new TReport(DatabaseSource(), this);
        AdoptReport(*report);
        return *report;
    }

    TStatisticsModel& Model() const { return *mDataSet; }
    QTableView& Grid() const { return *wwDBGrid; }
    QToolBar& ToolBar() const { return *ToolBar1; }
    // The window's body: the toolbar strip, the filter row, then the grid and what the window adds
    // below it (AddBelowGrid), each taking its share of the height.
    QVBoxLayout& ClientLayout() const { return *clientLayout_; }
    // Puts a widget (a chart) below the grid, with a line between them that a person drags; the
    // window remembers where it was left (in the user's settings, when the viewer remembers).
    // The shares divide the height until then.
    void AddBelowGrid(QWidget* widget, int gridShare = 3, int widgetShare = 2);
    QSplitter& GridSplitter() const { return *splitter_; }

    // Shows the byte volumes in K/M/G/T (true) or as exact counts (the main window's View menu).
    virtual void ShowVolumeUnits(bool units);

    // The grid's title click: a column of the query's own sorts as the data set's title sort
    // (kept across re-runs); any other column sorts the rows shown until the next query.
    void wwDBGridTitleButtonClick(int column);
    // Back to the order the query gave ("排行順序" beside the filter, or the grid's menu).
    void ResetOrder();

    // The filter box above the grid: rows whose text columns hold its text, as one types.
    QLineEdit& FilterBox() const { return *ed_filter; }
    // The grid's text when it shows no row ("此期間無資料"), hidden while there are rows.
    QLabel& EmptyText() const { return *emptyText_; }
    // The row of the query's rows the grid's current row shows, or none.
    std::optional<std::size_t> CurrentRow() const;
    // Makes a row of the grid (as shown) the current one.
    void SetCurrentRow(int row);

    // What the window's export is called: the export view's name, the dates and the mode of
    // the rows shown (for the suggested file name and the spreadsheet's caption).
    struct TExportCaption {
        QString View;
        QString Start;
        QString End;
        QString Mode;
    };
    void SetExportCaption(std::function<TExportCaption()> caption) { exportCaption_ = std::move(caption); }
    // The rows the grid shows (filtered, in the order shown) with the query's fields.
    TStatisticsTable ShownRows() const;
    // The file name the export suggests: view, dates and mode.
    QString SuggestedExportName(TGridFormat format) const;
    // Writes the rows shown to a file as trafview --export writes the view (CSV, or XLSX through
    // the report writer); a message names the file written, an error box tells a failure.
    bool ExportGridTo(const QString& fileName, TGridFormat format);
    // "匯出 CSV" and "匯出 XLSX": asks where, suggesting SuggestedExportName, then ExportGridTo.
    void ExportChosen(TGridFormat format);
    // The same for other rows of the window (the daily window's hours): written as ExportGridTo
    // writes, under a view name of their own.
    bool ExportRowsTo(const TStatisticsTable& rows, const QString& fileName, TGridFormat format);
    void ExportRowsChosen(const TStatisticsTable& rows, const QString& view, TGridFormat format);

    // The toolbar's dates, mode and Top count as this window last queried them (in the user's
    // settings, when the viewer remembers); a window restores them before its first query and
    // remembers them at each query.
    void RestoreControls();
    void RememberControls();

protected:
    void FormClose() override;
    void showEvent(QShowEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFilterRow(QVBoxLayout& layout);
    void ModelReset();
    void ApplyColumnWidths();
    void FitColumns();
    void RememberSplitter();
    const TDatabaseSource& DatabaseSource() const;
    void AdoptReport(TPrintReport& report);
    void UpdateBusy();

    std::unique_ptr<TQueryWorker> worker_;
    QPointer<TPrintReport> report_;
    bool busy_ = false;

    QWidget* Panel1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QTableView* wwDBGrid = nullptr;
    TStatisticsModel* mDataSet = nullptr;
    QLineEdit* ed_filter = nullptr;
    QLabel* emptyText_ = nullptr;
    std::function<TExportCaption()> exportCaption_;
    bool resultShown_ = false;   // rows (or none) arrived at least once
    QVBoxLayout* clientLayout_ = nullptr;
    int widthsFor_ = -1;   // column count the widths were set for
    std::vector<int> columnWidths_;   // the columns' own widths, before they fill the grid
    QSplitter* splitter_ = nullptr;
    bool splitterRestored_ = false;
};
