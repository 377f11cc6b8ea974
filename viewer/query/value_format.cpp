// Display forms of volumes and counts shared by every statistics window, report and export.
#include "viewer/query/value_format.h"

#include <QLocale>

#include <cstdio>
#include <cstdlib>

float RoundDecimals(uint16_t decimals, long double value)
{
    char text[512];
    std::snprintf(text, sizeof text, "%1.*Lf", static_cast<int>(decimals), value);
    return std::strtof(text, nullptr);
}

namespace {

// The C locale omits group separators by default; "#,##0" always shows them.
QLocale GroupingLocale()
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

}

QString FormatCount(int64_t value)
{
    return GroupingLocale().toString(static_cast<qlonglong>(value));
}

QString FormatDecimals(double value, int decimals)
{
    return GroupingLocale().toString(value, 'f', decimals);
}
