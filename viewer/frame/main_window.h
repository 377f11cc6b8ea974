// Tfmmain: the viewer's main window, its menu, status bar, database connection and window gate.
//
// Adding a statistics window (the pattern every window folder follows):
//  1. A widget-free query class derived from TTrafficViewQuery (statistics_query.h): the view
//     it reads as data (storage/views/traffic_view.h), the column list and CalcFields for the
//     calculated fields.
//     Tests run it on a small fixture database without a display.
//  2. The window, derived from Tcalcanylform (calc_any_form.h): its toolbar controls in
//     ToolBar(), a chart or other controls in ClientLayout(), and RunQuery(query) whenever it
//     needs rows. The grid, the sort and the database problem line come from the base.
//  3. One line in viewer/window_catalog.cpp enabling its menu item,
//        main.RegisterWindow<TMyWindow>("N2");
//     and one line per export view in the folder's own list of export views (top_export_views.cpp,
//     user_export_views.cpp, daily_service_export_views.cpp; export_catalog.cpp joins the lists),
//     built from the same query class,
//        {"my-view", "what it lists", kExportDates | kExportMode, [](const TExportRequest& r) {...}},
//  4. Tests under tests/ mirroring the folder: the query on a fixture database, the export view
//     equal to the window's rows, and the window offscreen.
#pragma once

#include "storage/traffic_store.h"
#include "viewer/frame/window_memory.h"
#include "viewer/query/query_worker.h"

#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <QDateTime>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QActionGroup;
class QDialog;

class TChildForm;

class Tfmmain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxChildWindows = 10;

    // Checks the traffic database (read-only, on a worker thread); a file that cannot be shown
    // (missing, unreadable, empty, not SQLite, without the traffic table) is one box naming the
    // file and the cause, and one line in the status bar.
    explicit Tfmmain(const std::string& databasePath = TTrafficStore::kDefaultFileName, QWidget* parent = nullptr);
    // The same with the connection's other options (a busy timeout); the mode is always Viewer.
    explicit Tfmmain(TDatabaseSource source, QWidget* parent = nullptr);
    ~Tfmmain() override;

    // The file and connection options the windows' query workers open (read-only).
    const TDatabaseSource& DatabaseSource() const { return source_; }

    // The most child windows open at once.
    int MaxChildWindows = kDefaultMaxChildWindows;

    // The clock the windows take today's date and the time from: the computer's by default;
    // tests set a fixed one before they open windows. Setting it rewrites the date panel.
    using TClock = std::function<QDateTime()>;
    void SetClock(TClock clock);
    QDateTime Now() const { return clock_(); }
    QDate Today() const { return clock_().date(); }

    // The open child windows, index 0 the most recently activated.
    QList<QMdiSubWindow*> ChildWindows() const;
    QMdiArea& MdiArea() const { return *mdiArea_; }

    // True when a window of exactly this class may be created now. When false it has already
    // shown the open instance of the class, or warned that the limit is reached.
    bool CanOpenChild(const QMetaObject& windowClass);
    // Restores the child at this index when minimized, else brings it to the front.
    void ShowChild(int index);

    // Opens a window of this class through the gate; nullptr when the gate said no.
    template <class TWindow>
    TWindow* OpenChild()
    {
        if (!CanOpenChild(TWindow::staticMetaObject)) return nullptr;
        auto* window = new TWindow(*this);
        AddChild(window);
        return window;
    }
    // The open window of exactly this class, brought forward, or else a new one through the
    // gate; nullptr when the limit of windows is reached.
    template <class TWindow>
    TWindow* OpenOrShowChild()
    {
        if (TWindow* window = OpenChild<TWindow>()) return window;
        for (QMdiSubWindow* child : ChildWindows())
            if (child->metaObject() == &TWindow::staticMetaObject) return static_cast<TWindow*>(child);
        return nullptr;
    }
    // Enables the menu item of that object name and makes it open the window.
    template <class TWindow>
    void RegisterWindow(const char* menuItem)
    {
        menuItems_.insert(QString::fromLatin1(TWindow::staticMetaObject.className()), QString::fromLatin1(menuItem));
        EnableMenuItem(menuItem, [this] { OpenChild<TWindow>(); });
    }

    // Opens the user daily window on a day ("yyyy/mm/dd") in a mode with the user of that
    // address and hardware address chosen; the window catalog provides it, so that a window
    // folder needs no other folder's windows to lead there.
    std::function<void(const QString& date, TTrafficMode mode, const QString& ip, const QString& mac)> OpenUserDay;

    // Where the viewer remembers its windows, the volume option and the recent databases between
    // runs (the user's own settings); without one (the default) nothing is remembered.
    void UseMemory(std::unique_ptr<TWindowMemory> memory);
    TWindowMemory* Memory() const { return memory_.get(); }
    // Puts the main window where it was and reopens the menu windows that were open when it
    // last closed, each at its place and size, maximized or minimized as it was. False when
    // there is nothing to restore.
    bool RestoreLayout();
    // Remembers the geometry and the open menu windows with their places (closing the main
    // window does it).
    void SaveLayout();
    // Puts a window created by another child (a drill-down) into the main window.
    void AddChild(QMdiSubWindow* window);

    // Steps the child windows down and to the right by one frame each from the top-left corner,
    // each made small enough that the one in front still ends inside the area.
    void WinStateMenuClick();
    // Side by side, filling the area.
    void TileClick();
    // Closes every child window, each asking as its own close does; a drill-down goes with the
    // window that owns it. Windows whose question is answered No stay.
    void CloseAllClick();
    // The About box, modal.
    void N6Click();
    // The keyboard shortcuts of the menus and windows, in a window-modal box; returns it open.
    QDialog* ShowShortcuts();

    // The Window menu's list of the open windows, one checkable entry each (the active one
    // checked), in the order they were opened.
    QList<QAction*> WindowListActions() const;

    // File -> Open database...: the dialog, then OpenDatabase with its choice.
    void OpenDatabaseClick();
    // Checks a database (an SQLite file or a postgresql:// URI) on a worker thread. One that
    // cannot be shown is one error box saying why, and the windows stay as they were on the
    // database they show. One that can replaces the database of the viewer: the windows open from
    // the menus are opened again on it, each at its place, and it heads the recent databases.
    void OpenDatabase(const QString& database);
    // The databases File -> Recent databases lists, the latest first.
    QStringList RecentDatabases() const;

    // Volumes in K/M/G/T (true) or as exact counts, in every grid, remembered in the user's
    // settings (View menu).
    bool VolumeUnits() const { return volumeUnits_; }
    void SetVolumeUnits(bool units);

    // Status panels: 0 today's date, 1 empty, 2 the last activated child's caption.
    void SetStatusPanel(int panel, const QString& text);
    QString StatusPanel(int panel) const;
    // The line that tells about a database problem (empty when there is none).
    QString ProblemLine() const { return problemLabel_->text(); }
    // Shows what a query worker tells of its connection: its latest problem (each connection
    // tells a problem once), or a clear line after a success.
    void ReportDatabaseProblem(const TDatabaseNews& news);

    // A window tells when it starts and stops waiting for its rows; the status bar says which
    // window is querying ("查詢中: " and its caption) while any is.
    void SetQueryBusy(const TChildForm* window, bool busy);
    // A window waits for rows, or the check of the file at start has not ended.
    bool QueriesRunning() const
    {
        return !busyWindows_.isEmpty() || startCheck_->Busy() || (openCheck_ != nullptr && openCheck_->Busy());
    }
    // The querying line (empty when no window waits for rows).
    QString QueryLine() const { return queryLabel_->text(); }

    bool IsClosing() const { return closing_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void BuildWindowMenu(QMenu& menu);
    void FillWindowList();
    void FillRecentDatabases();
    void StartCheck();
    void SwitchDatabase(const TDatabaseSource& source);
    // The windows open from the menus, the first opened first, with their places.
    QList<TChildLayout> OpenMenuWindows();
    void ReopenWindows(const QList<TChildLayout>& windows);
    void BuildStatusBar();
    void EnableMenuItem(const char* menuItem, std::function<void()> open);
    // Puts a window reopened at start where it was, within the area.
    void PlaceChild(QMdiSubWindow& window, const TChildLayout& layout);
    void ChildActivated(QMdiSubWindow* window);

    TDatabaseSource source_;
    // Opens the file once at start, to tell a missing file or table before any window asks.
    std::unique_ptr<TQueryWorker> startCheck_;
    QMdiArea* mdiArea_ = nullptr;
    std::array<QLabel*, 3> panels_{};
    QLabel* problemLabel_ = nullptr;
    QLabel* queryLabel_ = nullptr;
    QLabel* databaseLabel_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* volumeUnitsAction_ = nullptr;
    QActionGroup* windowList_ = nullptr;
    // The check of a database chosen to replace this one; kept until the next choice.
    std::unique_ptr<TQueryWorker> openCheck_;
    bool volumeUnits_ = false;
    QList<const TChildForm*> busyWindows_;   // the latest to start last
    std::unique_ptr<TWindowMemory> memory_;
    QHash<QString, QString> menuItems_;       // window class name -> the menu item that opens it
    TClock clock_;
    bool closing_ = false;
};
