// Display forms of volumes and counts shared by every statistics window, report and export.
#include "viewer/query/value_format.h"

#include <QLocale>

#include <charconv>
#include <cstdio>
#include <cstdlib>

float RoundDecimals(uint16_t decimals, long double value)
{
    // A month's service view rounds tens of thousands of shares: to_chars and from_chars give
    // the same correctly rounded texts and values as printf and strtof, several times faster.
    char text[512];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, decimals);
    float rounded = 0.0F;
    if (written.ec == std::errc() && std::from_chars(text, written.ptr, rounded).ec == std::errc()) return rounded;
    std::snprintf(text, sizeof text, "%1.*Lf", static_cast<int>(decimals), value);
    return std::strtof(text, nullptr);
}

double DecimalValue(float value, int decimals)
{
    // A float has at most 39 digits before the point: with a sane count of decimals the text fits.
    char text[128];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, decimals);
    if (written.ec != std::errc()) return static_cast<double>(value);
    double decimal = 0.0;
    std::from_chars(text, written.ptr, decimal);
    return decimal;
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

QString VolumeUnitsText(int64_t bytes)
{
    constexpr double kTera = 1099511627776.0;
    const double x = static_cast<double>(bytes);
    if (x < kTera) return FormatVolume(bytes);
    const double units = x / kTera;
    const int decimals = units >= 100.0 ? 0 : units >= 10.0 ? 1 : 2;
    QLocale locale = QLocale::system();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(units, 'f', decimals) + QLatin1Char('T');
}

QString FormatCount(int64_t value)
{
    return GroupingLocale().toString(static_cast<qlonglong>(value));
}

QString FormatDecimals(double value, int decimals)
{
    return GroupingLocale().toString(value, 'f', decimals);
}
