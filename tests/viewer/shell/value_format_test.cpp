// Tests of FormatVolume, RoundDecimals and the "#,##0" count form.
#include "viewer/query/value_format.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <string_view>
#include <vector>

namespace {

struct TVolumeCase {
    int64_t Bytes;
    const char* Text;
};

class FormatVolumeTest : public testing::TestWithParam<TVolumeCase> {};

TEST_P(FormatVolumeTest, GivesTheUnitAndDecimalsOfItsRange)
{
    QString expected = QString::fromLatin1(GetParam().Text);
    // The table is written with '.', and the system's decimal point replaces it, so the cases pass
    // under any locale. Volume texts have no group separators to replace.
    expected.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
    EXPECT_EQ(FormatVolume(GetParam().Bytes), expected);
}

// Below 1024 the bytes are shown whole. Above that, the unit gets two decimals below 10, one below
// 100 and none from 100, and it stays the unit up to "1024". The decimals follow the size before
// rounding, so 10239 gives "10.00K" and 1048575 gives "1024K". G is the largest unit, so 3e12
// gives "2794G", and a negative value stays in bytes.
INSTANTIATE_TEST_SUITE_P(Table, FormatVolumeTest,
                         testing::Values(TVolumeCase{0, "0"}, TVolumeCase{1023, "1023"}, TVolumeCase{1024, "1.00K"},
                                         TVolumeCase{1536, "1.50K"}, TVolumeCase{10239, "10.00K"},
                                         TVolumeCase{10240, "10.0K"}, TVolumeCase{102399, "100.0K"},
                                         TVolumeCase{102400, "100K"}, TVolumeCase{1048575, "1024K"},
                                         TVolumeCase{1048576, "1.00M"}, TVolumeCase{104857600, "100M"},
                                         TVolumeCase{1073741823, "1024M"}, TVolumeCase{1073741824, "1.00G"},
                                         TVolumeCase{10737418240, "10.0G"}, TVolumeCase{107374182400, "100G"},
                                         TVolumeCase{3000000000000, "2794G"}, TVolumeCase{-5000, "-5000"},
                                         TVolumeCase{INT64_MAX, "8589934592G"}));

// The grids' K/M/G/T option: FormatVolume's texts below 1 T, T from there with three figures.
TEST(VolumeUnitsTextTest, AddsTerabytesAboveTheShortForm)
{
    // T starts at 1024^4 = 1099511627776. For example, 3000000000000 / 2^40 ≈ 2.7285 gives
    // "2.73T", and the cases stop at "1024T".
    const TVolumeCase cases[] = {{0, "0"},
                                 {1536, "1.50K"},
                                 {1073741824, "1.00G"},
                                 {1099511627775, "1024G"},
                                 {1099511627776, "1.00T"},
                                 {3000000000000, "2.73T"},
                                 {10995116277760, "10.0T"},
                                 {109951162777600, "100T"},
                                 {1125899906842624, "1024T"},
                                 {-5000, "-5000"}};
    for (const TVolumeCase& c : cases) {
        QString expected = QString::fromLatin1(c.Text);
        expected.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
        EXPECT_EQ(VolumeUnitsText(c.Bytes), expected) << c.Bytes;
    }
}

TEST(RoundDecimalsTest, RoundsThroughTheFixedPointText)
{
    struct {
        uint16_t Decimals;
        long double Value;
        float Expected;
    } const cases[] = {{2, 12.345678L, 12.35f}, {0, 2.6L, 3.0f}, {1, -0.04L, -0.0f}, {4, 3.14159265L, 3.1416f}, {0, 1e10L, 1e10f}};
    // The expected values are floats, so each result is compared with the float nearest the
    // rounded value, for example 12.35f for 12.345678 at two decimals.
    for (const auto& c : cases) EXPECT_EQ(RoundDecimals(c.Decimals, c.Value), c.Expected) << c.Decimals << " " << double(c.Value);
}

TEST(FormatCountTest, ShowsThousandsSeparatorsEvenInTheCLocale)
{
    // Under CTest the process usually runs in the C locale, whose numbers have no separators
    // unless asked for; the expected texts take the system's separator.
    const auto expected = [](const char* text) {
        // The separator comes from QLocale::system(), not from printf, so the expected text swaps
        // ',' for it. The 3000000000 case goes beyond 32-bit range, and a minus sign stays in
        // front of the groups.
        return QString::fromLatin1(text).replace(QLatin1Char(','), QLocale::system().groupSeparator());
    };
    EXPECT_EQ(FormatCount(0), expected("0"));
    EXPECT_EQ(FormatCount(999), expected("999"));
    EXPECT_EQ(FormatCount(1234567), expected("1,234,567"));
    EXPECT_EQ(FormatCount(3000000000LL), expected("3,000,000,000"));
    EXPECT_EQ(FormatCount(-1234), expected("-1,234"));
}

TEST(FormatDecimalsTest, ShowsTwoDecimalsWithThousandsSeparators)
{
    const auto expected = [](const char* text) {
        QString result;
        // Both separators are mapped, because FormatDecimals groups thousands as well as placing
        // the decimal point. For example, 1234.5 gives "1,234.50" in the C form.
        for (const char c : std::string_view(text))
            result += c == ',' ? QLocale::system().groupSeparator() : c == '.' ? QLocale::system().decimalPoint() : QString(QLatin1Char(c));
        return result;
    };
    struct {
        double Value;
        const char* Text;
    } const cases[] = {{75.0, "75.00"}, {33.33, "33.33"}, {0.0, "0.00"}, {100.0, "100.00"}, {0.005, "0.01"}, {1234.5, "1,234.50"}};
    for (const auto& c : cases) EXPECT_EQ(FormatDecimals(c.Value, 2), expected(c.Text)) << c.Value;
}

}

namespace {

// Marks start at 0 and climb in round steps in the unit of the highest value until they reach it:
// 8,700,000 bytes (about 8.3M) gives steps of 5M up to 10M, and 900 gives steps of 500 bytes. A
// zero or negative highest still gives the two marks {0, K}.
TEST(VolumeAxisMarksTest, RoundStepsInTheUnitOfTheHighestValue)
{
    constexpr int64_t K = 1024;
    constexpr int64_t M = K * K;
    constexpr int64_t G = M * K;
    const struct {
        int64_t Highest;
        std::vector<int64_t> Marks;
    } cases[] = {
        {0, {0, K}},
        {-5, {0, K}},
        {900, {0, 500, 1000}},
        {3 * K, {0, K, 2 * K, 3 * K}},
        {950 * K, {0, 500 * K, 1000 * K}},
        {8'700'000, {0, 5 * M, 10 * M}},
        {150 * M, {0, 50 * M, 100 * M, 150 * M}},
        {7 * G, {0, 2 * G, 4 * G, 6 * G, 8 * G}},
    };
    for (const auto& c : cases) {
        const std::vector<int64_t> marks = VolumeAxisMarks(c.Highest);
        EXPECT_EQ(marks, c.Marks) << c.Highest;
        // The last mark always covers the highest value, so the axis never cuts the top bar.
        EXPECT_GE(marks.back(), c.Highest);
    }
    // Their texts are the grids' short form.
    EXPECT_EQ(FormatVolume(500 * K), "500K");
}

}

namespace {

// Every bidirectional embedding, override, isolate and directional mark is made visible; other
// characters, right-to-left letters included, stay as they are.
TEST(DisplayTextTest, BidiMarksAreMadeVisibleAndEverythingElseIsKept)
{
    // The neighbouring code points U+200B, U+2029, U+2065 and U+206A stay as they are, which
    // bounds the replaced runs on each side. A replaced mark shows as "<U+" with four upper-case
    // hex digits.
    const struct {
        const char16_t* Stored;
        const char* Shown;
    } cases[] = {
        {u"alice-pc", "alice-pc"},
        {u"", ""},
        {u"gpj\u202Eexe.pdf", "gpj<U+202E>exe.pdf"},
        {u"\u202A\u202B\u202C\u202D", "<U+202A><U+202B><U+202C><U+202D>"},
        {u"\u2066a\u2067b\u2068c\u2069", "<U+2066>a<U+2067>b<U+2068>c<U+2069>"},
        {u"\u200E\u200F\u061C", "<U+200E><U+200F><U+061C>"},
        {u"\u05E9\u05DC\u05D5\u05DD-pc", "\u05E9\u05DC\u05D5\u05DD-pc"},   // Hebrew letters are no marks
        {u"\u200B\u2029\u2065\u206A", "\u200B\u2029\u2065\u206A"},          // neighbours of the marks
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayText(QString::fromUtf16(c.Stored)), QString::fromUtf8(c.Shown));
}

} // namespace
