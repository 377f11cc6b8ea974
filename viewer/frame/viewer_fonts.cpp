// The face of the viewer's windows: one sans-serif for all their text, in either language.
#include "viewer/frame/viewer_fonts.h"

#include "common/qt_translations.h"

#include <QFontDatabase>

namespace {

QString& FontLanguage()
{
    static QString language = kChineseLanguage;
    return language;
}

}

QStringList ViewerFontFamilies(const QString& language)
{
    QStringList families{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
    if (language != kEnglishLanguage) families << QStringLiteral("Noto Sans CJK TC") << QStringLiteral("AR PL UMing TW");
    return families;
}

void SetViewerFontLanguage(const QString& language)
{
    FontLanguage() = language;
}

QFont ViewerFont(int pixelSize)
{
    QFont font;
    font.setFamilies(ViewerFontFamilies(FontLanguage()));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}
