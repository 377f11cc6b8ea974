// What the viewer remembers between runs in the user's own settings.
#include "viewer/frame/window_memory.h"

#include "viewer/query/traffic_dates.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

namespace {

const QString kSend = QStringLiteral("rb_send");
const QString kReceive = QStringLiteral("rb_rec");
const QString kTop = QStringLiteral("ed_top");

QString Key(const QString& window, const QString& control)
{
    return QStringLiteral("windows/") + window + QLatin1Char('/') + control;
}

}

std::unique_ptr<TWindowMemory> TWindowMemory::UserSettings()
{
    const QSettings where(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("trafview"), QStringLiteral("trafview"));
    return std::make_unique<TWindowMemory>(where.fileName());
}

TWindowMemory::TWindowMemory(const QString& fileName) : settings_(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

void TWindowMemory::SaveControls(const QString& window, const QWidget& controls)
{
    for (const QDateEdit* box : controls.findChildren<QDateEdit*>())
        if (!box->objectName().isEmpty()) settings_->setValue(Key(window, box->objectName()), DateText(box->date()));
    if (const auto* send = controls.findChild<QRadioButton*>(kSend)) settings_->setValue(Key(window, kSend), send->isChecked());
    if (const auto* top = controls.findChild<QLineEdit*>(kTop)) settings_->setValue(Key(window, kTop), top->text());
}

void TWindowMemory::RestoreControls(const QString& window, QWidget& controls) const
{
    for (QDateEdit* box : controls.findChildren<QDateEdit*>()) {
        const QDate date = QDate::fromString(settings_->value(Key(window, box->objectName())).toString(), kDateFormat);
        if (!box->objectName().isEmpty() && date.isValid()) box->setDate(date);
    }
    const QVariant send = settings_->value(Key(window, kSend));
    auto* sendButton = controls.findChild<QRadioButton*>(kSend);
    auto* receiveButton = controls.findChild<QRadioButton*>(kReceive);
    if (send.isValid() && sendButton != nullptr && receiveButton != nullptr) {
        sendButton->setChecked(send.toBool());
        receiveButton->setChecked(!send.toBool());
    }
    const QVariant top = settings_->value(Key(window, kTop));
    if (auto* box = controls.findChild<QLineEdit*>(kTop); box != nullptr && top.isValid()) box->setText(top.toString());
}

void TWindowMemory::SaveMainWindow(const QByteArray& geometry, const QStringList& openWindows)
{
    settings_->setValue(QStringLiteral("main/geometry"), geometry);
    settings_->setValue(QStringLiteral("main/openWindows"), openWindows);
}

QByteArray TWindowMemory::MainGeometry() const
{
    return settings_->value(QStringLiteral("main/geometry")).toByteArray();
}

QStringList TWindowMemory::OpenWindows() const
{
    return settings_->value(QStringLiteral("main/openWindows")).toStringList();
}

void TWindowMemory::Sync()
{
    settings_->sync();
}
