// Qt's own translations of its dialogs (Yes/No, file dialogs) into the programs' language.
#pragma once

#include <QString>

class QCoreApplication;

// The language of the programs' own texts: Traditional Chinese.
inline const QString kInterfaceLanguage = QStringLiteral("zh_TW");

// Installs Qt's translations for that language (qtbase_zh_TW from Qt's translations folder) in
// the application, which owns them. False when Qt's translations are not installed: Qt's
// dialogs then speak English.
bool InstallQtTranslations(QCoreApplication& application);
