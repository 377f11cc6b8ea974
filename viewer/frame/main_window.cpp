// Tfmmain: the viewer's main window, its menu, status bar, database connection and window gate.
#include "viewer/frame/main_window.h"

#include "viewer/frame/about_box.h"
#include "viewer/frame/calc_any_form.h"
#include "viewer/frame/child_form.h"
#include "viewer/frame/open_database_dialog.h"
#include "viewer/frame/show_msg.h"
#include "viewer/query/database_check.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>

#include <algorithm>
#include <vector>

namespace {

struct TMenuEntry {
    const char* Name;
    const char* Caption;
};

// Items that open statistics windows: disabled until their window registers.
constexpr TMenuEntry kTopMenu[] = {{"opuser1", QT_TRANSLATE_NOOP("Tfmmain", "Top User")},
                                   {"opservice1", QT_TRANSLATE_NOOP("Tfmmain", "Top Service")},
                                   {"opDest1", QT_TRANSLATE_NOOP("Tfmmain", "Top Dest")}};
constexpr TMenuEntry kUserMenu[] = {{"N2", QT_TRANSLATE_NOOP("Tfmmain", "區間流量統計")}, {"N3", QT_TRANSLATE_NOOP("Tfmmain", "每日流量統計")}};
constexpr TMenuEntry kServiceMenu[] = {{"N5", QT_TRANSLATE_NOOP("Tfmmain", "區間流量統計")}};

constexpr int kPanelWidths[] = {90, 100, 620};

// A window's caption as a menu entry: "&" doubled so that it is not taken for a mnemonic.
QString MenuText(const QString& caption)
{
    return QString(caption).replace(QLatin1Char('&'), QLatin1String("&&"));
}

}

Tfmmain::Tfmmain(const std::string& databasePath, QWidget* parent) : Tfmmain(TDatabaseSource{databasePath}, parent)
{
}

Tfmmain::Tfmmain(TDatabaseSource source, QWidget* parent) : QMainWindow(parent), source_(std::move(source))
{
    source_.Options.Mode = TStoreMode::Viewer;
    setObjectName(QStringLiteral("fmmain"));
    setWindowTitle(QCoreApplication::translate("Tfmmain", "Orvane Kestrom  封包流量統計"));
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(mdiArea_);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &Tfmmain::ChildActivated);
    BuildMenu();
    BuildStatusBar();
    SetClock({});
    StartCheck();
    setWindowState(Qt::WindowMaximized);
}

void Tfmmain::SetClock(TClock clock)
{
    clock_ = clock ? std::move(clock) : TClock([] { return QDateTime::currentDateTime(); });
    SetStatusPanel(0, QLocale::system().toString(Today(), QLocale::ShortFormat));
}

void Tfmmain::StartCheck()
{
    startCheck_ = std::make_unique<TQueryWorker>(source_);
    databaseLabel_->setText(ShownDatabaseName(QString::fromStdString(source_.Path)));
    databaseLabel_->setToolTip(databaseLabel_->text());
    // A failed open is told once and tried again by every query.
    startCheck_->DatabaseNews = [this](const TDatabaseNews& news) { ReportDatabaseProblem(news); };
    // A file that cannot be shown is told once, in a box naming the file and the cause.
    startCheck_->Run<std::optional<QString>>([](TTrafficStore& database) { return DatabaseProblem(database); },
                                             [](std::optional<QString>& problem) {
                                                 if (problem) ShowMsg(*problem, mkError);
                                             });
}

Tfmmain::~Tfmmain()
{
    closing_ = true;
    // Children go first: their queries end and they leave the status bar. Freeing a window frees
    // the drill-downs it owns, which are in the list too, so each is freed only while it still exists.
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    std::vector<QPointer<QMdiSubWindow>> open(windows.begin(), windows.end());
    for (const QPointer<QMdiSubWindow>& window : open) delete window.data();
}

void Tfmmain::UseMemory(std::unique_ptr<TWindowMemory> memory)
{
    memory_ = std::move(memory);
    if (memory_ == nullptr) return;
    const bool units = memory_->VolumeUnits();
    volumeUnitsAction_->setChecked(units);
    SetVolumeUnits(units);
    FillRecentDatabases();
}

void Tfmmain::BuildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    const auto submenu = [&](const char* name, const QString& caption) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        menu->menuAction()->setObjectName(QLatin1String(name));
        return menu;
    };
    const auto items = [&](QMenu* menu, std::span<const TMenuEntry> entries) {
        for (const TMenuEntry& entry : entries) {
            QAction* action = menu->addAction(QCoreApplication::translate("Tfmmain", entry.Caption));
            action->setObjectName(QLatin1String(entry.Name));
            action->setEnabled(false);
        }
    };
    const auto item = [](QMenu* menu, const char* name, const QString& caption, const QKeySequence& keys = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        return action;
    };

    QMenu* file = submenu("FileMenu", QCoreApplication::translate("Tfmmain", "檔案"));
    connect(item(file, "OpenDatabaseAction", QCoreApplication::translate("Tfmmain", "開啟資料庫..."), QKeySequence::Open), &QAction::triggered, this, &Tfmmain::OpenDatabaseClick);
    recentMenu_ = file->addMenu(QCoreApplication::translate("Tfmmain", "最近開啟的資料庫"));
    recentMenu_->setObjectName(QStringLiteral("RecentDatabases"));
    recentMenu_->menuAction()->setObjectName(QStringLiteral("RecentDatabases"));
    file->addSeparator();
    connect(item(file, "ExitAction", QCoreApplication::translate("Tfmmain", "結束"), QKeySequence(Qt::CTRL | Qt::Key_Q)), &QAction::triggered, this, &QWidget::close);
    FillRecentDatabases();

    items(submenu("op1", QCoreApplication::translate("Tfmmain", "Top 統計")), kTopMenu);
    items(submenu("N1", QCoreApplication::translate("Tfmmain", "使用者別統計")), kUserMenu);
    items(submenu("N4", QCoreApplication::translate("Tfmmain", "服務別統計")), kServiceMenu);

    // The View menu lists the views of the whole network, then the volume option.
    QMenu* view = submenu("ViewMenu", QCoreApplication::translate("Tfmmain", "檢視"));
    item(view, "OverviewAction", QCoreApplication::translate("Tfmmain", "流量總覽"))->setEnabled(false);
    view->addSeparator();
    volumeUnitsAction_ = item(view, "VolumeUnitsAction", QCoreApplication::translate("Tfmmain", "流量以 K/M/G/T 單位顯示"));
    volumeUnitsAction_->setCheckable(true);
    connect(volumeUnitsAction_, &QAction::toggled, this, &Tfmmain::SetVolumeUnits);

    windowMenu_ = submenu("WinMenu", QCoreApplication::translate("Tfmmain", "視窗"));
    BuildWindowMenu(*windowMenu_);

    QMenu* help = submenu("HelpMenu", QCoreApplication::translate("Tfmmain", "說明"));
    connect(item(help, "ShortcutsAction", QCoreApplication::translate("Tfmmain", "鍵盤快速鍵"), QKeySequence::HelpContents), &QAction::triggered, this, &Tfmmain::ShowShortcuts);
    help->addSeparator();
    connect(item(help, "N6", QCoreApplication::translate("Tfmmain", "關於")), &QAction::triggered, this, &Tfmmain::N6Click);
}

void Tfmmain::BuildWindowMenu(QMenu& menu)
{
    QAction* tile = menu.addAction(QCoreApplication::translate("Tfmmain", "並排顯示"));
    tile->setObjectName(QStringLiteral("TileAction"));
    connect(tile, &QAction::triggered, this, &Tfmmain::TileClick);
    QAction* cascade = menu.addAction(QCoreApplication::translate("Tfmmain", "視窗重疊"));
    cascade->setObjectName(QStringLiteral("WinStateMenu"));
    connect(cascade, &QAction::triggered, this, &Tfmmain::WinStateMenuClick);
    QAction* closeAll = menu.addAction(QCoreApplication::translate("Tfmmain", "全部關閉"));
    closeAll->setObjectName(QStringLiteral("CloseAllAction"));
    connect(closeAll, &QAction::triggered, this, &Tfmmain::CloseAllClick);
    menu.addSeparator();
    // The keys work wherever the focus is in the main window, also inside a grid (which would
    // take Ctrl+Tab as a move to the next widget).
    QAction* next = menu.addAction(QCoreApplication::translate("Tfmmain", "下一個視窗"));
    next->setObjectName(QStringLiteral("NextWindowAction"));
    next->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab)});
    connect(next, &QAction::triggered, mdiArea_, &QMdiArea::activateNextSubWindow);
    QAction* previous = menu.addAction(QCoreApplication::translate("Tfmmain", "上一個視窗"));
    previous->setObjectName(QStringLiteral("PreviousWindowAction"));
    previous->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    connect(previous, &QAction::triggered, mdiArea_, &QMdiArea::activatePreviousSubWindow);
    for (QAction* action : {next, previous}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);   // active while the menu is closed
    }
    menu.addSeparator()->setObjectName(QStringLiteral("WindowListStart"));
    windowList_ = new QActionGroup(this);
    windowList_->setExclusive(true);
    connect(&menu, &QMenu::aboutToShow, this, &Tfmmain::FillWindowList);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &Tfmmain::FillWindowList);
}

void Tfmmain::FillWindowList()
{
    for (QAction* action : windowList_->actions()) {
        windowList_->removeAction(action);
        windowMenu_->removeAction(action);
        action->deleteLater();
    }
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        // The first nine are reached by their digit.
        const QString number = i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("%1 ").arg(i + 1);
        QAction* action = windowMenu_->addAction(number + MenuText(window->windowTitle()));
        action->setObjectName(QStringLiteral("WindowListEntry"));
        action->setCheckable(true);
        action->setChecked(window == mdiArea_->activeSubWindow());
        windowList_->addAction(action);
        const QPointer<QMdiSubWindow> target(window);
        connect(action, &QAction::triggered, this, [this, target] {
            if (target == nullptr) return;
            const int index = static_cast<int>(ChildWindows().indexOf(target.data()));
            ShowChild(index);
        });
    }
}

QList<QAction*> Tfmmain::WindowListActions() const
{
    return windowList_->actions();
}

void Tfmmain::FillRecentDatabases()
{
    recentMenu_->clear();
    const QStringList recent = RecentDatabases();
    for (qsizetype i = 0; i < recent.size(); ++i) {
        const QString shown = ShownDatabaseName(recent[i]);
        QAction* action = recentMenu_->addAction(QStringLiteral("&%1 ").arg(i + 1) + MenuText(shown));
        action->setObjectName(QStringLiteral("RecentDatabase"));
        action->setToolTip(shown);
        connect(action, &QAction::triggered, this, [this, database = recent[i]] { OpenDatabase(database); });
    }
    recentMenu_->setEnabled(!recent.isEmpty());
}

QStringList Tfmmain::RecentDatabases() const
{
    return memory_ != nullptr ? memory_->RecentDatabases() : QStringList();
}

void Tfmmain::OpenDatabaseClick()
{
    TOpenDatabaseDialog dialog(RecentDatabases(), this);
    if (dialog.exec() != QDialog::Accepted || dialog.Database().isEmpty()) return;
    OpenDatabase(dialog.Database());
}

void Tfmmain::OpenDatabase(const QString& database)
{
    TDatabaseSource source = source_;
    source.Path = database.toStdString();
    // An earlier check still running is superseded: its answer never arrives.
    openCheck_ = std::make_unique<TQueryWorker>(source);
    openCheck_->Run<std::optional<QString>>([](TTrafficStore& candidate) { return DatabaseProblem(candidate); },
                                            [this, source](std::optional<QString>& problem) {
                                                if (problem) {
                                                    ShowMsg(*problem, mkError);
                                                    return;
                                                }
                                                SwitchDatabase(source);
                                            });
}

void Tfmmain::SwitchDatabase(const TDatabaseSource& source)
{
    const QList<TChildLayout> windows = OpenMenuWindows();
    // The windows go without their question: they come back at once on the other database.
    closing_ = true;
    const QList<QMdiSubWindow*> open = mdiArea_->subWindowList();
    std::vector<QPointer<QMdiSubWindow>> guarded(open.begin(), open.end());
    for (const QPointer<QMdiSubWindow>& window : guarded) delete window.data();
    closing_ = false;
    busyWindows_.clear();
    SetStatusPanel(2, QString());
    problemLabel_->clear();
    problemLabel_->setToolTip(QString());
    source_ = source;
    StartCheck();
    if (memory_ != nullptr) {
        memory_->AddRecentDatabase(QString::fromStdString(source_.Path));
        memory_->Sync();
    }
    FillRecentDatabases();
    ReopenWindows(windows);
}

void Tfmmain::SetVolumeUnits(bool units)
{
    volumeUnits_ = units;
    if (volumeUnitsAction_->isChecked() != units) volumeUnitsAction_->setChecked(units);
    for (QMdiSubWindow* window : mdiArea_->subWindowList())
        if (auto* statistics = qobject_cast<Tcalcanylform*>(window)) statistics->ShowVolumeUnits(units);
    if (memory_ != nullptr) memory_->SaveVolumeUnits(units);
}

void Tfmmain::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(bar);
        panels_[i]->setFixedWidth(kPanelWidths[i]);
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        // The last panel takes up to its width of what the problem line leaves.
        bar->addWidget(panels_[i], i == 2 ? 3 : 0);
    }
    // The last panel and the problem line give way when the bar is narrow (their whole text is
    // in their tooltip) instead of pushing the fields after them off the bar.
    panels_[2]->setMinimumWidth(120);
    panels_[2]->setMaximumWidth(kPanelWidths[2]);
    panels_[2]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    problemLabel_ = new QLabel(bar);
    problemLabel_->setObjectName(QStringLiteral("DatabaseProblem"));
    problemLabel_->setStyleSheet(QStringLiteral("color: darkred"));
    problemLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(problemLabel_, 1);
    queryLabel_ = new QLabel(bar);
    queryLabel_->setObjectName(QStringLiteral("QueryStatus"));
    bar->addPermanentWidget(queryLabel_);
    // Which database the windows show, after File -> Open database... too.
    databaseLabel_ = new QLabel(bar);
    databaseLabel_->setObjectName(QStringLiteral("DatabaseName"));
    databaseLabel_->setMaximumWidth(320);
    bar->addPermanentWidget(databaseLabel_);
}

void Tfmmain::EnableMenuItem(const char* menuItem, std::function<void()> open)
{
    QAction* action = findChild<QAction*>(QLatin1String(menuItem));
    if (action == nullptr) return;
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, std::move(open));
}

QList<QMdiSubWindow*> Tfmmain::ChildWindows() const
{
    // The area lists the most recently activated last.
    QList<QMdiSubWindow*> windows = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
    std::reverse(windows.begin(), windows.end());
    return windows;
}

bool Tfmmain::CanOpenChild(const QMetaObject& windowClass)
{
    const QList<QMdiSubWindow*> windows = ChildWindows();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        // Exactly this class: a derived class is another window.
        if (windows[i]->metaObject() == &windowClass) {
            ShowChild(static_cast<int>(i));
            return false;
        }
    }
    if (windows.size() >= MaxChildWindows) {
        ShowMsg(QCoreApplication::translate("Tfmmain", "目前執行之視窗超出限制,請先結束一些不使用之視窗"), mkWarning);
        return false;
    }
    return true;
}

void Tfmmain::ShowChild(int index)
{
    const QList<QMdiSubWindow*> windows = ChildWindows();
    if (index < 0 || index >= windows.size()) return;
    QMdiSubWindow* window = windows[index];
    if (window->isMinimized()) window->showNormal();
    else window->raise();
    mdiArea_->setActiveSubWindow(window);
}

void Tfmmain::AddChild(QMdiSubWindow* window)
{
    // A window that opens maximized is maximized once it is inside the area it fills.
    const auto* child = qobject_cast<TChildForm*>(window);
    // At its normal size a window shows its whole toolbar (no button behind the overflow "»")
    // as far as the area allows; the size it was made with is the least.
    // The size hint counts on the fonts and style the window is drawn with inside the area: it is
    // read once the window is there and polished.
    mdiArea_->addSubWindow(window);
    window->ensurePolished();
    QSize normal = window->size().expandedTo(window->sizeHint());
    if (mdiArea_->isVisible() && !mdiArea_->viewport()->size().isEmpty()) normal = normal.boundedTo(mdiArea_->viewport()->size());
    window->resize(normal);
    if (child != nullptr && child->OpensMaximized()) window->showMaximized();
    else window->show();
}

void Tfmmain::WinStateMenuClick()
{
    // Showing a child changes the activation order; the placing follows the order at the start.
    const QList<QMdiSubWindow*> windows = ChildWindows();
    int top = 0;
    int left = 0;
    int lastTop = 0;
    int lastLeft = 0;
    for (QMdiSubWindow* window : windows) {
        if (window->isMinimized() || window->isMaximized()) window->showNormal();
        window->move(left, top);
        window->raise();
        mdiArea_->setActiveSubWindow(window);
        lastTop = top;
        lastLeft = left;
        const QWidget* client = window->widget();
        const QSize inner = client != nullptr ? client->size() : window->contentsRect().size();
        top += window->height() - inner.height();
        left += window->width() - inner.width();
    }
    // One size for all, so that the last one placed (in front) ends inside the area; never
    // smaller than a window can be drawn.
    const QSize area = mdiArea_->viewport()->size();
    if (area.isEmpty()) return;
    for (QMdiSubWindow* window : windows) {
        const QSize fits(area.width() - lastLeft, area.height() - lastTop);
        window->resize(fits.expandedTo(window->minimumSizeHint()).expandedTo(QSize(160, 120)));
    }
}

void Tfmmain::TileClick()
{
    // The area tiles only the windows shown at their size: a minimized one comes back first.
    for (QMdiSubWindow* window : mdiArea_->subWindowList())
        if (window->isMinimized() || window->isMaximized()) window->showNormal();
    mdiArea_->tileSubWindows();
}

void Tfmmain::CloseAllClick()
{
    // The first opened first: an owner comes before its drill-downs, which it takes with it.
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    std::vector<QPointer<QMdiSubWindow>> open(windows.begin(), windows.end());
    QList<const TChildForm*> closed;
    for (const QPointer<QMdiSubWindow>& window : open) {
        if (window == nullptr) continue;
        auto* child = qobject_cast<TChildForm*>(window.data());
        if (child != nullptr && closed.contains(child->Owner())) {
            closed << child;
            continue;
        }
        if (window->close()) closed << child;
    }
}

void Tfmmain::N6Click()
{
    Tfmver about(this);
    about.exec();
}

QDialog* Tfmmain::ShowShortcuts()
{
    auto* box = new TShortcutsDialog(*this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

void Tfmmain::SetStatusPanel(int panel, const QString& text)
{
    if (panel < 0 || panel >= static_cast<int>(panels_.size())) return;
    panels_[panel]->setText(text);
    panels_[panel]->setToolTip(text);
}

QString Tfmmain::StatusPanel(int panel) const
{
    return panel >= 0 && panel < static_cast<int>(panels_.size()) ? panels_[panel]->text() : QString();
}

void Tfmmain::ReportDatabaseProblem(const TDatabaseNews& news)
{
    if (news.Problem) problemLabel_->setText(WithoutSecrets(QString::fromStdString(*news.Problem), QString::fromStdString(source_.Path)));
    else if (news.Open) problemLabel_->clear();
    problemLabel_->setToolTip(problemLabel_->text());
}

void Tfmmain::SetQueryBusy(const TChildForm* window, bool busy)
{
    busyWindows_.removeAll(window);
    if (busy) busyWindows_.append(window);
    queryLabel_->setText(busyWindows_.isEmpty() ? QString() : QCoreApplication::translate("Tfmmain", "查詢中: %1").arg(busyWindows_.last()->windowTitle()));
}

void Tfmmain::ChildActivated(QMdiSubWindow* window)
{
    if (auto* child = qobject_cast<TChildForm*>(window)) child->ShowCaptionInStatus();
}

bool Tfmmain::RestoreLayout()
{
    if (memory_ == nullptr) return false;
    const QByteArray geometry = memory_->MainGeometry();
    const QList<TChildLayout> windows = memory_->OpenWindows();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    ReopenWindows(windows);
    return !geometry.isEmpty() || !windows.isEmpty();
}

void Tfmmain::ReopenWindows(const QList<TChildLayout>& windows)
{
    for (const TChildLayout& layout : windows) {
        QAction* action = findChild<QAction*>(layout.MenuItem);
        if (action == nullptr || !action->isEnabled()) continue;
        action->trigger();
        for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
            if (menuItems_.value(QString::fromLatin1(window->metaObject()->className())) == layout.MenuItem) PlaceChild(*window, layout);
        }
    }
}

void Tfmmain::PlaceChild(QMdiSubWindow& window, const TChildLayout& layout)
{
    if (layout.Geometry.isValid()) {
        window.showNormal();
        // Never wider or taller than the area, nor left where no part of it can be grabbed.
        const QRect area = mdiArea_->viewport()->rect();
        QRect place = layout.Geometry;
        if (mdiArea_->isVisible() && !area.isEmpty()) {
            place.setSize(place.size().boundedTo(area.size()));
            place.moveLeft(std::clamp(place.left(), 0, std::max(0, area.width() - place.width())));
            place.moveTop(std::clamp(place.top(), 0, std::max(0, area.height() - place.height())));
        }
        window.setGeometry(place);
    }
    if (layout.Maximized) window.showMaximized();
    else if (layout.Minimized) window.showMinimized();
}

void Tfmmain::SaveLayout()
{
    if (memory_ == nullptr) return;
    memory_->SaveMainWindow(saveGeometry(), OpenMenuWindows());
    memory_->Sync();
}

QList<TChildLayout> Tfmmain::OpenMenuWindows()
{
    // The first opened first, so that the last one opened is in front again.
    QList<TChildLayout> open;
    for (QMdiSubWindow* window : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        const QString item = menuItems_.value(QString::fromLatin1(window->metaObject()->className()));
        if (item.isEmpty() || std::any_of(open.begin(), open.end(), [&](const TChildLayout& l) { return l.MenuItem == item; })) continue;
        // A maximized or minimized window is remembered at the place it has at its normal size,
        // which only its frame knows: it is shown normal for a moment.
        const bool maximized = window->isMaximized();
        const bool minimized = window->isMinimized();
        if (maximized || minimized) window->showNormal();
        open << TChildLayout{item, window->geometry(), maximized, minimized};
        if (maximized) window->showMaximized();
        else if (minimized) window->showMinimized();
    }
    return open;
}

void Tfmmain::closeEvent(QCloseEvent* event)
{
    SaveLayout();
    closing_ = true;
    QMainWindow::closeEvent(event);
}
