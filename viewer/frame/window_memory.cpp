// What the viewer remembers between runs in the user's own settings.
#include "viewer/frame/window_memory.h"

#include "viewer/query/traffic_dates.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

namespace {

// The object names SaveControls and RestoreControls look these controls up by; they also end the
// keys, so a control given another name no longer finds what was saved under the old one.
const QString kSend = QStringLiteral("rb_send");
const QString kReceive = QStringLiteral("rb_rec");
const QString kTop = QStringLiteral("ed_top");

// Every window's controls sit in their own group: window "fmoverview" and control "ed_top" give
// the key "windows/fmoverview/ed_top".
QString Key(const QString& window, const QString& control)
{
    return QStringLiteral("windows/") + window + QLatin1Char('/') + control;
}

}

std::unique_ptr<TWindowMemory> TWindowMemory::UserSettings()
{
    // This QSettings is only asked for its path: the user scope with "trafview" as organisation
    // and application picks the per-user INI file, which is then opened by name, as the tests open
    // theirs.
    const QSettings where(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("trafview"), QStringLiteral("trafview"));
    return std::make_unique<TWindowMemory>(where.fileName());
}

// Every read and write goes through this one QSettings; pending values reach the disk on Sync or
// when it is destroyed.
TWindowMemory::TWindowMemory(const QString& fileName) : settings_(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

void TWindowMemory::SaveControls(const QString& window, const QWidget& controls)
{
    // Each named date box under `controls` is stored as text in kDateFormat. Unnamed boxes are
    // skipped, as they would all share one key.
    for (const QDateEdit* box : controls.findChildren<QDateEdit*>())
        if (!box->objectName().isEmpty()) settings_->setValue(Key(window, box->objectName()), DateText(box->date()));
    // Only the send button's state is kept; on restore the receive button is set to its opposite.
    if (const auto* send = controls.findChild<QRadioButton*>(kSend)) settings_->setValue(Key(window, kSend), send->isChecked());
    // The Top count is stored as the raw text, unchecked, so whatever was typed comes back as
    // typed.
    if (const auto* top = controls.findChild<QLineEdit*>(kTop)) settings_->setValue(Key(window, kTop), top->text());
}

void TWindowMemory::RestoreControls(const QString& window, QWidget& controls) const
{
    // A box never saved reads as empty text, which parses to an invalid date, so that box keeps
    // its current date; so does a stored date that does not parse.
    for (QDateEdit* box : controls.findChildren<QDateEdit*>()) {
        const QDate date = QDate::fromString(settings_->value(Key(window, box->objectName())).toString(), kDateFormat);
        if (!box->objectName().isEmpty() && date.isValid()) box->setDate(date);
    }
    // The pair is set only when a value was saved and both buttons are found, and both buttons are
    // set, so the result does not depend on the buttons being in one exclusive group.
    const QVariant send = settings_->value(Key(window, kSend));
    auto* sendButton = controls.findChild<QRadioButton*>(kSend);
    auto* receiveButton = controls.findChild<QRadioButton*>(kReceive);
    if (send.isValid() && sendButton != nullptr && receiveButton != nullptr) {
        sendButton->setChecked(send.toBool());
        receiveButton->setChecked(!send.toBool());
    }
    // A saved empty text is still a valid value and is put back, clearing the box.
    const QVariant top = settings_->value(Key(window, kTop));
    if (auto* box = controls.findChild<QLineEdit*>(kTop); box != nullptr && top.isValid()) box->setText(top.toString());
}

void TWindowMemory::SaveMainWindow(const QByteArray& geometry, const QList<TChildLayout>& openWindows)
{
    // The geometry is stored as the bytes the caller gives; the open windows' menu items go into
    // one list, whose order OpenWindows reads back.
    settings_->setValue(QStringLiteral("main/geometry"), geometry);
    QStringList items;
    for (const TChildLayout& window : openWindows) items << window.MenuItem;
    settings_->setValue(QStringLiteral("main/openWindows"), items);
    // One group per menu item: a window opens at most once.
    settings_->remove(QStringLiteral("layout"));
    // The whole layout group was removed just before, so a window closed since the last save
    // leaves no place behind. Each open window then gets geometry, maximized and minimized under
    // "layout/<menu item>/".
    for (const TChildLayout& window : openWindows) {
        // A menu item holding '/' would nest its keys deeper; OpenWindows skips such items when
        // reading.
        const QString group = QStringLiteral("layout/") + window.MenuItem + QLatin1Char('/');
        settings_->setValue(group + QStringLiteral("geometry"), window.Geometry);
        settings_->setValue(group + QStringLiteral("maximized"), window.Maximized);
        settings_->setValue(group + QStringLiteral("minimized"), window.Minimized);
    }
}

QByteArray TWindowMemory::MainGeometry() const
{
    return settings_->value(QStringLiteral("main/geometry")).toByteArray();
}

QList<TChildLayout> TWindowMemory::OpenWindows() const
{
    QList<TChildLayout> windows;
    // Windows come in the saved list's order; a layout group with no entry in the list is never
    // read.
    for (const QString& item : settings_->value(QStringLiteral("main/openWindows")).toStringList()) {
        // Items are object names; anything else in the file (edited by hand) is skipped.
        if (item.isEmpty() || item.contains(QLatin1Char('/'))) continue;
        const QString group = QStringLiteral("layout/") + item + QLatin1Char('/');
        TChildLayout window;
        window.MenuItem = item;
        const QVariant geometry = settings_->value(group + QStringLiteral("geometry"));
        // A value that cannot become a rect, or a rect with no positive width or height, ends as
        // an empty QRect, the empty geometry the header speaks of.
        if (geometry.canConvert<QRect>()) window.Geometry = geometry.toRect();
        if (!window.Geometry.isValid()) window.Geometry = QRect();
        // Flags never saved read as false.
        window.Maximized = settings_->value(group + QStringLiteral("maximized")).toBool();
        window.Minimized = settings_->value(group + QStringLiteral("minimized")).toBool();
        windows << window;
    }
    return windows;
}

void TWindowMemory::SaveSplitter(const QString& window, const QByteArray& state)
{
    // The splitter state sits beside the window's controls, under "windows/<window>/splitter".
    settings_->setValue(Key(window, QStringLiteral("splitter")), state);
}

QByteArray TWindowMemory::Splitter(const QString& window) const
{
    return settings_->value(Key(window, QStringLiteral("splitter"))).toByteArray();
}

void TWindowMemory::SaveVolumeUnits(bool units)
{
    settings_->setValue(QStringLiteral("view/volumeUnits"), units);
}

bool TWindowMemory::VolumeUnits() const
{
    // The default makes a file without this key read as false.
    return settings_->value(QStringLiteral("view/volumeUnits"), false).toBool();
}

void TWindowMemory::AddRecentDatabase(const QString& database)
{
    // With ["a", "b", "c"] stored, adding "b" removes it and puts it first, giving ["b", "a",
    // "c"]; a ninth distinct database pushes the oldest off the end.
    QStringList recent = RecentDatabases();
    recent.removeAll(database);
    recent.prepend(database);
    while (recent.size() > kRecentDatabases) recent.removeLast();
    settings_->setValue(QStringLiteral("main/recentDatabases"), recent);
}

QStringList TWindowMemory::RecentDatabases() const
{
    // Empty entries, as a hand-edited file may hold, are dropped and the list is cut to
    // kRecentDatabases, so a longer stored list never comes back longer.
    QStringList recent = settings_->value(QStringLiteral("main/recentDatabases")).toStringList();
    recent.removeAll(QString());
    return recent.mid(0, kRecentDatabases);
}

void TWindowMemory::Sync()
{
    // QSettings::sync also reloads what other processes changed in the file.
    settings_->sync();
}
