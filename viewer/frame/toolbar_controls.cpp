// Controls the statistics windows share.
#include "viewer/frame/toolbar_controls.h"

#include "viewer/frame/statistics_pie.h"
#include "viewer/frame/viewer_fonts.h"
#include "viewer/query/traffic_dates.h"

#include <QHBoxLayout>
#include <QToolBar>
#include <QVBoxLayout>

QDateEdit* DateBox(QWidget* parent, const char* name)
{
    auto* box = new QDateEdit(QDate::currentDate(), parent);
    box->setObjectName(QLatin1String(name));
    box->setCalendarPopup(true);
    box->setDisplayFormat(kDateFormat);
    return box;
}

QString DateText(const QDateEdit& box)
{
    return DateText(box.date());
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setAutoRaise(true);
    button->setMinimumSize(87, 23);
    return button;
}

TTrafficMode TModeButtons::Mode() const
{
    return Send->isChecked() ? TTrafficMode::Send : TTrafficMode::Receive;
}

void TModeButtons::SetMode(TTrafficMode mode) const
{
    Send->setChecked(mode == TTrafficMode::Send);
    Receive->setChecked(mode != TTrafficMode::Send);
}

TModeButtons ModeButtons(QWidget* parent, const std::function<void()>& clicked)
{
    const auto button = [&](const QString& text, const char* name) {
        auto* radio = new QRadioButton(text, parent);
        radio->setObjectName(QLatin1String(name));
        radio->setFont(KaiFont(15));
        QPalette navy = radio->palette();
        navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
        radio->setPalette(navy);
        if (clicked) QObject::connect(radio, &QRadioButton::clicked, parent, clicked);
        return radio;
    };
    TModeButtons buttons{button(QStringLiteral("傳送流量"), "rb_send"), button(QStringLiteral("接收流量"), "rb_rec")};
    buttons.Send->setChecked(true);
    return buttons;
}

TModeButtons ModeButtons(QToolBar& bar, const std::function<void()>& clicked)
{
    const TModeButtons buttons = ModeButtons(static_cast<QWidget*>(&bar), clicked);
    bar.addWidget(buttons.Send);
    bar.addWidget(buttons.Receive);
    return buttons;
}

TStatisticsPie* PieStrip(QWidget* parent, QVBoxLayout& layout, const QString& title, int leftPanel, int rightPanel, int height)
{
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("Panel2"));
    if (height > 0) strip->setFixedHeight(height);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(leftPanel);
    auto* pie = new TStatisticsPie(title, strip);
    row->addWidget(pie, 1);
    row->addSpacing(rightPanel);
    layout.addWidget(strip, height > 0 ? 0 : 1);
    return pie;
}
