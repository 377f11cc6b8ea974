// The face of the viewer's windows: one sans-serif for all their text, in either language.
#include "viewer/frame/viewer_fonts.h"

#include "common/qt_translations.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

QString& FontLanguage()
{
    static QString language = kChineseLanguage;
    return language;
}

}

QStringList ViewerFontFamilies(const QString& language)
{
    // The face the desktop's font resolves to: a generic name such as "Sans Serif" in a list of
    // families is passed over, which would leave Latin text to the CJK face.
    QStringList families{QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family()};
    if (language != kEnglishLanguage) families << QStringLiteral("Noto Sans CJK TC") << QStringLiteral("AR PL UMing TW");
    return families;
}

void SetViewerFontLanguage(const QString& language)
{
    FontLanguage() = language;
}

void UseViewerFonts(const QString& language)
{
    SetViewerFontLanguage(language);
    QFont font = QApplication::font();
    font.setFamilies(ViewerFontFamilies(language));
    QApplication::setFont(font);
}

QFont ViewerFont(int pixelSize)
{
    QFont font;
    font.setFamilies(ViewerFontFamilies(FontLanguage()));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}
