// The short form of byte counts (K, M, G) that the viewer's grids and charts and the collector's live chart show.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// A byte count as a short text with a K, M or G unit (1 K = 1024 bytes): three significant
// figures or more, the unit right after the number, no unit below 1024 bytes. The decimal
// separator is the system's.
QString FormatVolume(int64_t bytes);

// The marks of a volume axis from 0 to at least `highest` bytes: about four steps of 1, 2 or 5
// times a power of ten of the unit (K, M or G) the highest value reads in, so that their
// FormatVolume texts are round ("0", "200K", "400K", ...). A highest of 0 or less gives 0 and 1 K.
std::vector<int64_t> VolumeAxisMarks(int64_t highest);
