// The two Traditional Chinese faces of the viewer, named explicitly so that fallback does not
// pick a Simplified Chinese face.
#pragma once

#include <QFont>

inline QFont MingFont(int pixelSize)   // the Ming face of the child windows and grids
{
    QFont font(QStringLiteral("AR PL UMing TW"));
    font.setPixelSize(pixelSize);
    return font;
}

inline QFont KaiFont(int pixelSize)    // the Kai face of titles, statistics windows and the About box
{
    QFont font(QStringLiteral("AR PL UKai TW"));
    font.setPixelSize(pixelSize);
    return font;
}
