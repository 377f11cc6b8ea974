// The File -> Open database dialog and the keyboard shortcuts box of the viewer's main window.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QTableWidget>

class QMainWindow;

// Asks for a database: an SQLite file (typed, or chosen with "瀏覽...") or the URI of a
// PostgreSQL database ("postgresql://host/database"), the recent ones in the list.
class TOpenDatabaseDialog : public QDialog {
    Q_OBJECT
public:
    TOpenDatabaseDialog(const QStringList& recent, QWidget* parent = nullptr);

    // What was chosen, without blanks around it.
    QString Database() const { return DatabaseBox->currentText().trimmed(); }

    QComboBox* DatabaseBox = nullptr;

private:
    void Browse();
};

// The keys of the main window's menus (read from its actions, so that the list never differs
// from the menus) and of the statistics windows, in a table.
class TShortcutsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TShortcutsDialog(QMainWindow& main);

    QTableWidget* Keys = nullptr;
};
