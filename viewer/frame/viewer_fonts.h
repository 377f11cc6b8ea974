// The face of the viewer's windows: one sans-serif for all their text, in either language.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The faces a window's text is drawn with, each character from the first that has it. The
// desktop's sans-serif comes first in both languages: English is all in it, and in Chinese the
// Latin letters and digits still are, so that the grids' digits share one width and line up. In
// Chinese a Traditional Chinese sans-serif follows, then the Ming face where that is not
// installed; they are named, as left to fallback Qt picks a Simplified Chinese face.
QStringList ViewerFontFamilies(const QString& language);

// The interface language the windows are drawn for ("en" or "zh_TW"); Chinese until told.
void SetViewerFontLanguage(const QString& language);
// The same, and the application's font (menus, dialogs, boxes) in the same faces at the
// desktop's size; a QApplication must exist.
void UseViewerFonts(const QString& language);

// The face of the windows at that size.
QFont ViewerFont(int pixelSize);
