// What the viewer remembers between runs in the user's own settings: the main window's geometry,
// the windows that were open, and each window's dates, mode and Top count.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QStringList>

#include <memory>

class QWidget;

class TWindowMemory {
public:
    // The user's own settings file (~/.config/trafview/trafview.ini on Linux), apart from the
    // collector's settings.
    static std::unique_ptr<TWindowMemory> UserSettings();
    // Settings in this file (tests).
    explicit TWindowMemory(const QString& fileName);

    // The boxes of a window's controls: every date box (by object name), the send/receive pair
    // (rb_send) and the Top count (ed_top) among the children of `controls`.
    void SaveControls(const QString& window, const QWidget& controls);
    // Puts what was saved for the window into its boxes; boxes never saved keep their value.
    void RestoreControls(const QString& window, QWidget& controls) const;

    void SaveMainWindow(const QByteArray& geometry, const QStringList& openWindows);
    QByteArray MainGeometry() const;
    // The menu items of the windows that were open, the first opened first.
    QStringList OpenWindows() const;

    // Writes what is pending to the file.
    void Sync();

private:
    std::unique_ptr<QSettings> settings_;
};
