// Volume, count and percentage forms under a comma-decimal locale (CTest runs this program with LC_ALL=de_DE.UTF-8).
#include "viewer/query/pie_slices.h"
#include "viewer/query/value_format.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <functional>

namespace {

// German numbers: a comma before the decimals and a point between thousands. The forms that
// go through printf (volumes) must still show the system's comma, not printf's point.
TEST(CommaDecimalLocaleTest, VolumesAndPercentagesShowTheSystemsSeparators)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral(","))
        << "this program must run under a comma-decimal locale, as CTest starts it";
    const struct {
        const char* name;
        std::function<QString()> format;
        const char* expected;
    } cases[] = {
        {"volume, two decimals", [] { return FormatVolume(1536); }, "1,50K"},
        {"volume, one decimal", [] { return FormatVolume(10240); }, "10,0K"},
        {"volume, whole", [] { return FormatVolume(104857600); }, "100M"},
        {"volume, bytes", [] { return FormatVolume(1023); }, "1023"},
        {"count", [] { return FormatCount(1234567); }, "1.234.567"},
        {"percentage of a grid", [] { return FormatDecimals(33.333, 2); }, "33,33"},
        {"decimals with thousands", [] { return FormatDecimals(1234.5, 2); }, "1.234,50"},
        {"percentage of a pie", [] { return PercentText(12.5); }, "12,50 %"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.format().toStdString(), c.expected) << c.name;
}

} // namespace
