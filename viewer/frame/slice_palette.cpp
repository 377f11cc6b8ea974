// The colours of a chart's slices and bars: distinct for every slice shown, none white, the rest in grey.
#include "viewer/frame/slice_palette.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const QColor kBasePalette[] = {QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00), QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
                               QColor(0x56, 0xB4, 0xE9), QColor(0xD5, 0x5E, 0x00), QColor(0xF0, 0xE4, 0x42), QColor(0x33, 0x22, 0x88),
                               QColor(0x88, 0x22, 0x55), QColor(0x99, 0x99, 0x33), QColor(0x44, 0xAA, 0x99), QColor(0xAA, 0x44, 0x99)};

// Colours closer than this (Euclidean, in RGB) read as one colour beside each other.
constexpr double kLeastDistance = 40.0;

double Distance(const QColor& a, const QColor& b)
{
    const double red = a.red() - b.red();
    const double green = a.green() - b.green();
    const double blue = a.blue() - b.blue();
    return std::sqrt(red * red + green * green + blue * blue);
}

// The colours handed out so far, grown on demand: a pie of a few hundred slices stays cheap.
std::vector<QColor>& Handed()
{
    static std::vector<QColor> colours(std::begin(kBasePalette), std::end(kBasePalette));
    return colours;
}

}

QColor SliceColour(std::size_t place)
{
    static std::mutex lock;
    const std::lock_guard guard(lock);
    std::vector<QColor>& colours = Handed();
    // The golden angle spreads the hues evenly however many are taken; three lightnesses triple
    // the room before neighbours come close. When the walk finds no colour far enough from the
    // rest for a long while (hundreds of slices), colours may come closer, but never equal.
    static int step = 0;
    static double least = kLeastDistance;
    static int idle = 0;
    constexpr double kGoldenAngle = 137.50776405;
    constexpr double kLightness[] = {0.42, 0.60, 0.30};
    while (colours.size() <= place) {
        const double hue = std::fmod(step * kGoldenAngle, 360.0) / 360.0;
        const QColor candidate = QColor::fromHslF(static_cast<float>(hue), 0.70F, static_cast<float>(kLightness[(step / 7) % 3]));
        ++step;
        const auto apart = [&](const QColor& c) { return Distance(c, candidate) >= least; };
        if (apart(kOtherSliceColour) && std::all_of(colours.begin(), colours.end(), apart)) {
            colours.push_back(candidate);
            idle = 0;
        } else if (++idle > 5000) {
            least = std::max(1.0, least / 2);
            idle = 0;
        }
    }
    return colours[place];
}

std::vector<QColor> SliceColours(const std::vector<TPieSlice>& slices)
{
    std::vector<QColor> colours;
    colours.reserve(slices.size());
    std::size_t place = 0;
    for (const TPieSlice& slice : slices) colours.push_back(slice.Other ? kOtherSliceColour : SliceColour(place++));
    return colours;
}
