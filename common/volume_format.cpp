// The short form of byte counts (K, M, G) that the viewer's grids and charts and the collector's live chart show.
#include "common/volume_format.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr long double kKilo = 1024.0L;
constexpr long double kMega = 1048576.0L;
constexpr long double kGiga = 1073741824.0L;

struct TVolumeStep {
    bool (*Applies)(long double bytes);
    long double Unit;
    int Decimals;
    char Letter;   // ' ' for plain bytes; the trimming removes it
};

// Tested in this order; every comparison is greater-or-equal on the exact threshold.
constexpr std::array<TVolumeStep, 10> kVolumeSteps{{
    {[](long double x) { return x / 100 >= kGiga; }, kGiga, 0, 'G'},
    {[](long double x) { return x / 10 >= kGiga; }, kGiga, 1, 'G'},
    {[](long double x) { return x >= kGiga; }, kGiga, 2, 'G'},
    {[](long double x) { return x >= 100 * kMega; }, kMega, 0, 'M'},
    {[](long double x) { return x >= 10 * kMega; }, kMega, 1, 'M'},
    {[](long double x) { return x >= kMega; }, kMega, 2, 'M'},
    {[](long double x) { return x >= 100 * kKilo; }, kKilo, 0, 'K'},
    {[](long double x) { return x >= 10 * kKilo; }, kKilo, 1, 'K'},
    {[](long double x) { return x >= kKilo; }, kKilo, 2, 'K'},
    {[](long double) { return true; }, 1.0L, 0, ' '},
}};

// printf works in the C locale; the system's decimal separator replaces its point.
QString WithSystemDecimalPoint(const char* text)
{
    QString result = QString::fromLatin1(text).trimmed();
    result.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
    return result;
}

}

QString FormatVolume(int64_t bytes)
{
    const long double x = static_cast<long double>(bytes);
    for (const TVolumeStep& step : kVolumeSteps) {
        if (!step.Applies(x)) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%7.*Lf%c", step.Decimals, x / step.Unit, step.Letter);
        return WithSystemDecimalPoint(text);
    }
    return {};
}

std::vector<int64_t> VolumeAxisMarks(int64_t highest)
{
    if (highest <= 0) return {0, 1024};
    int64_t unit = 1;
    while (unit < (int64_t{1} << 30) && highest >= unit * 1024) unit *= 1024;
    const double scaled = static_cast<double>(highest) / static_cast<double>(unit);
    // The smallest round step that reaches the highest value in four.
    double power = 1;
    while (power * 10 <= scaled / 4) power *= 10;
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step * 4 >= scaled) break;
    }
    const auto stepBytes = std::max<int64_t>(1, static_cast<int64_t>(step * static_cast<double>(unit)));
    std::vector<int64_t> marks{0};
    while (marks.back() < highest) marks.push_back(marks.back() + stepBytes);
    return marks;
}
