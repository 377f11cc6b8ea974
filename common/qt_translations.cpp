// Qt's own translations of its dialogs (Yes/No, file dialogs) into the programs' language.
#include "common/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

bool InstallQtTranslations(QCoreApplication& application)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + kInterfaceLanguage, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // The application owns it from here.
    translator->setParent(&application);
    return QCoreApplication::installTranslator(translator.release());
}
