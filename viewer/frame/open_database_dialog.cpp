// The File -> Open database dialog and the keyboard shortcuts box of the viewer's main window.
#include "viewer/frame/open_database_dialog.h"

#include "viewer/query/database_check.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the dialog top to bottom: the label, a row with the editable list and the browse button,
// the pgpass hint, then Open and Cancel. Each recent entry becomes one item whose shown text may
// differ from its item data, which keeps the full text to open. The caller reads Database() after
// exec() accepts.
TOpenDatabaseDialog::TOpenDatabaseDialog(const QStringList& recent, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OpenDatabaseDialog"));
    setWindowTitle(QCoreApplication::translate("TOpenDatabaseDialog", "開啟資料庫"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QCoreApplication::translate("TOpenDatabaseDialog", "SQLite 資料庫檔案,或 PostgreSQL 資料庫的 URI:"), this);
    layout->addWidget(label);
    auto* row = new QHBoxLayout();
    DatabaseBox = new QComboBox(this);
    DatabaseBox->setObjectName(QStringLiteral("DatabaseBox"));
    DatabaseBox->setEditable(true);
    // With NoInsert, pressing Enter on typed text does not add it as an item, so the list only
    // ever holds the recent entries given here.
    DatabaseBox->setInsertPolicy(QComboBox::NoInsert);
    DatabaseBox->setMinimumWidth(420);
    // The list shows a URI without its secrets; the text opened is the one remembered.
    for (const QString& database : recent) DatabaseBox->addItem(ShownDatabaseName(database), database);
    // No recent entry is selected at first, so the box opens empty with its placeholder showing
    // until the user types or picks one.
    DatabaseBox->setCurrentIndex(-1);
    DatabaseBox->lineEdit()->setPlaceholderText(QStringLiteral("ovethpacket.sqlite  /  postgresql://host/traffic"));
    // Links the label to the box it describes, so focus given through the label goes to the box.
    label->setBuddy(DatabaseBox);
    // Stretch factor 1 gives the row's spare width to the box; the browse button keeps its own
    // size.
    row->addWidget(DatabaseBox, 1);
    auto* browse = new QPushButton(QCoreApplication::translate("TOpenDatabaseDialog", "瀏覽..."), this);
    browse->setObjectName(QStringLiteral("BrowseButton"));
    browse->setToolTip(QCoreApplication::translate("TOpenDatabaseDialog", "選擇一個 SQLite 資料庫檔案"));
    connect(browse, &QPushButton::clicked, this, &TOpenDatabaseDialog::Browse);
    row->addWidget(browse);
    layout->addLayout(row);
    auto* hint = new QLabel(QCoreApplication::translate("TOpenDatabaseDialog",
                                                        "PostgreSQL 的密碼請放在 ~/.pgpass,不要寫在 URI 裡。"), this);
    hint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Open)->setText(QCoreApplication::translate("TOpenDatabaseDialog", "開啟"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("TOpenDatabaseDialog", "取消"));
    // Open accepts whatever text is there, empty included; checking it is left to the caller of
    // Database().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // A recent entry chosen from the list opens the text it stands for (the shown one may hide a
    // user name).
    connect(DatabaseBox, &QComboBox::activated, this, [this](int index) {
        const QString database = DatabaseBox->itemData(index).toString();
        if (!database.isEmpty()) DatabaseBox->setEditText(database);
    });
}

void TOpenDatabaseDialog::Browse()
{
    // The file dialog starts in the folder of the text typed so far; a relative name resolves
    // against the current directory, so "a.sqlite" starts there.
    const QString start = QFileInfo(Database()).absolutePath();
    const QString file = QFileDialog::getOpenFileName(
        this, QCoreApplication::translate("TOpenDatabaseDialog", "開啟資料庫"), start,
        QCoreApplication::translate("TOpenDatabaseDialog", "SQLite 資料庫 (*.sqlite *.sqlite3 *.db);;所有檔案 (*)"));
    // A cancelled file dialog returns an empty name and leaves the typed text as it was.
    if (!file.isEmpty()) DatabaseBox->setEditText(file);
}

// Fills a read-only table of two columns: first one row for each shortcut-carrying action of the
// main window, then three fixed rows for keys that no action carries. The Close button ends it.
TShortcutsDialog::TShortcutsDialog(QMainWindow& main) : QDialog(&main)
{
    setObjectName(QStringLiteral("ShortcutsDialog"));
    setWindowTitle(QCoreApplication::translate("TShortcutsDialog", "鍵盤快速鍵"));
    auto* layout = new QVBoxLayout(this);
    // Starts with no rows; add appends them one at a time.
    Keys = new QTableWidget(0, 2, this);
    Keys->setObjectName(QStringLiteral("Keys"));
    Keys->setHorizontalHeaderLabels({QCoreApplication::translate("TShortcutsDialog", "按鍵"),
                                     QCoreApplication::translate("TShortcutsDialog", "作用")});
    Keys->verticalHeader()->hide();
    Keys->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Keys->horizontalHeader()->setStretchLastSection(true);
    // Appends one row at the end of the table; the table takes ownership of both new items.
    const auto add = [this](const QString& keys, const QString& what) {
        const int row = Keys->rowCount();
        Keys->insertRow(row);
        Keys->setItem(row, 0, new QTableWidgetItem(keys));
        Keys->setItem(row, 1, new QTableWidgetItem(what));
    };
    // An action reached twice in the list gets only its first row.
    QList<QAction*> seen;
    for (QAction* action : main.findChildren<QAction*>()) {
        // Actions without any shortcut get no row.
        if (action->shortcuts().isEmpty() || seen.contains(action)) continue;
        seen << action;
        QStringList keys;
        // Each key is shown in the platform's own notation; an action with several shortcuts lists
        // them all, joined by two spaces.
        for (const QKeySequence& key : action->shortcuts()) keys << key.toString(QKeySequence::NativeText);
        // The menu text loses its mnemonic '&' and its "..." so "&Open..." reads "Open".
        add(keys.join(QStringLiteral("  ")), QString(action->text()).remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    }
    // These rows always come after the action rows, in this order.
    add(QStringLiteral("Alt"), QCoreApplication::translate("TShortcutsDialog", "選單(按住 Alt 再按選單底線的字母)"));
    add(QStringLiteral("Enter"), QCoreApplication::translate("TShortcutsDialog", "在日期或筆數欄位中:查詢"));
    add(QCoreApplication::translate("TShortcutsDialog", "按兩下"),
        QCoreApplication::translate("TShortcutsDialog", "使用者統計的一列:目地IP統計;每日統計的一個時段:該時段的目地IP分析"));
    Keys->resizeColumnsToContents();
    Keys->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Keys);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QCoreApplication::translate("TShortcutsDialog", "關閉"));
    // The Close button has the reject role, so it arrives through rejected and closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(620, 420);
}
