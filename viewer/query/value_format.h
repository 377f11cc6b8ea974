// Display forms of volumes and counts shared by every statistics window, report and export.
#pragma once

#include "common/display_text.h"
#include "common/volume_format.h"

#include <QString>

#include <cstdint>

// FormatVolume and VolumeAxisMarks, which the collector shows too, are in common/volume_format.h;
// DisplayText, the form every name is shown in, in common/display_text.h.

// The value rounded to the given number of decimals, through its fixed-point text.
float RoundDecimals(uint16_t decimals, long double value);

// The number with the given count of decimals that a single-precision value stands for (33.33
// for 33.330001831...): widening the float would carry its binary tail into exports.
double DecimalValue(float value, int decimals);

// A byte count in units for the grids' K/M/G/T option: FormatVolume's form below 1 T (1024 G), and
// from there in T with the same three figures ("1.00T", "27.9T", "512T").
QString VolumeUnitsText(int64_t bytes);

// A whole number in the grids' "#,##0" form: the system's thousands separator, no decimals.
QString FormatCount(int64_t value);

// A number with a fixed count of decimals and thousands separators ("#,##0.00" for 2).
QString FormatDecimals(double value, int decimals);
