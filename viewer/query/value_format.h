// Display forms of volumes and counts shared by every statistics window, report and export.
#pragma once

#include "common/volume_format.h"

#include <QString>

#include <cstdint>

// FormatVolume and VolumeAxisMarks, which the collector shows too, are in common/volume_format.h.

// The value rounded to the given number of decimals, through its fixed-point text.
float RoundDecimals(uint16_t decimals, long double value);

// A whole number in the grids' "#,##0" form: the system's thousands separator, no decimals.
QString FormatCount(int64_t value);

// A number with a fixed count of decimals and thousands separators ("#,##0.00" for 2).
QString FormatDecimals(double value, int decimals);
