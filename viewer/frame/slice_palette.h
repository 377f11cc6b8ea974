// The colours of a chart's slices and bars: distinct for every slice shown, none white, the rest in grey.
#pragma once

#include "viewer/query/pie_slices.h"

#include <QColor>

#include <vector>

// Grey, kept for the slice of everything not listed ("其他"); no other slice gets it.
inline const QColor kOtherSliceColour(160, 160, 160);

// The colour of the slice at this place among those shown. The first twelve are colours that
// people with the common colour blindnesses still tell apart (the Okabe-Ito set without black,
// then Paul Tol's); after them each further colour is the next of an even walk round the hues at
// three lightnesses, kept only where it is clearly apart from every colour before it. None is
// white, near white or grey, and no two places share a colour.
QColor SliceColour(std::size_t place);

// One colour per slice: the "other" slice grey, the rest SliceColour of their place among the rest.
std::vector<QColor> SliceColours(const std::vector<TPieSlice>& slices);
