// Controls the statistics windows' toolbars share.
#include "viewer/shell/toolbar_controls.h"

// The box starts at today's date. The name becomes its object name so that other code can find it.
QDateEdit* DateBox(QWidget* parent, const char* name)
{
    auto* box = new QDateEdit(QDate::currentDate(), parent);
    box->setObjectName(QLatin1String(name));
    box->setCalendarPopup(true);
    box->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    return box;
}
