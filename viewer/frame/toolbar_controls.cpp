// Controls the statistics windows share.
#include "viewer/frame/toolbar_controls.h"

#include "viewer/frame/statistics_pie.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QDateEdit* DateBox(QWidget* parent, const char* name)
{
    auto* box = new QDateEdit(QDate::currentDate(), parent);
    box->setObjectName(QLatin1String(name));
    box->setCalendarPopup(true);
    box->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    return box;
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

TStatisticsPie* PieStrip(QWidget* parent, QVBoxLayout& layout, const QString& title, int leftPanel, int rightPanel)
{
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("Panel2"));
    strip->setFixedHeight(243);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(leftPanel);
    auto* pie = new TStatisticsPie(title, strip);
    row->addWidget(pie, 1);
    row->addSpacing(rightPanel);
    layout.addWidget(strip);
    return pie;
}
