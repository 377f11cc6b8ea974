// What the viewer remembers between runs in the user's own settings: the main window's geometry,
// the windows that were open, each window's dates, mode and Top count and the line between its
// grid and chart, the volume option and the databases opened last.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSettings>
#include <QStringList>

#include <memory>

class QWidget;

// Where an open window was: the menu item that opens it, its frame's place and size inside the
// main window's area (as it was at its normal size) and whether it was maximized or minimized.
struct TChildLayout {
    QString MenuItem;
    QRect Geometry;
    bool Maximized = false;
    bool Minimized = false;

    bool operator==(const TChildLayout&) const = default;
};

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

    void SaveMainWindow(const QByteArray& geometry, const QList<TChildLayout>& openWindows);
    QByteArray MainGeometry() const;
    // The windows that were open, the first opened first. A window saved without a place (an
    // older file) has an empty geometry.
    QList<TChildLayout> OpenWindows() const;

    // Where the line between a window's grid and its chart was left (QSplitter::saveState); empty
    // when never saved.
    void SaveSplitter(const QString& window, const QByteArray& state);
    QByteArray Splitter(const QString& window) const;

    // Whether the grids show byte volumes in K/M/G/T (the View menu's option); false when never saved.
    void SaveVolumeUnits(bool units);
    bool VolumeUnits() const;

    // The databases opened last (file names or PostgreSQL URIs), the latest first, at most
    // kRecentDatabases; opening one again moves it to the front.
    static constexpr int kRecentDatabases = 8;
    void AddRecentDatabase(const QString& database);
    QStringList RecentDatabases() const;

    // Writes what is pending to the file.
    void Sync();

private:
    std::unique_ptr<QSettings> settings_;
};
