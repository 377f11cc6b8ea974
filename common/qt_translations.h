// The interface language of both programs: its choice, and the translations of our texts and of Qt's own dialogs.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QCoreApplication;

// The languages the programs speak. Chinese is the language of the source texts; English comes
// from the translation file traf_en.qm.
inline const QString kChineseLanguage = QStringLiteral("zh_TW");
inline const QString kEnglishLanguage = QStringLiteral("en");

// "en" or "zh_TW" as given to --lang; nothing for any other text.
std::optional<QString> InterfaceLanguageNamed(const QString& name);

// The language the user's interface languages choose (QLocale::uiLanguages, the most wanted
// first): the first that is English or Chinese decides; Chinese when none is, and for the C and
// POSIX locales.
QString LanguageOfUiLanguages(const QStringList& uiLanguages);
// The same for this process's locale.
QString SystemInterfaceLanguage();

// Takes "--lang VALUE" (or "--lang=VALUE") out of the arguments. Language is the value when it
// names a language; Error is one line when the option is given without one.
struct TLanguageOption {
    std::optional<QString> Language;
    QString Error;
};
TLanguageOption TakeLanguageOption(QStringList& arguments);
// The same on arguments kept as the bytes they were given in (file names need not be UTF-8).
TLanguageOption TakeLanguageOption(std::vector<std::string>& arguments);

// Installs the translations for the language in the application, which owns them: the
// programs' own (traf_LANGUAGE.qm, looked for beside the program, as in the build, then in `folder`
// when given)
// and Qt's for its dialogs (qtbase_LANGUAGE from Qt's translations folder). False when the
// programs' translation of a language other than Chinese is missing: the texts then stay Chinese.
bool InstallInterfaceLanguage(QCoreApplication& application, const QString& language, const QString& folder = {});

// Where an install puts a program's translations: ../share/PROGRAM/translations from the program.
QString InstalledTranslations(const QString& program);

// Qt's translations of its own dialogs alone; false when Qt has none for the language (English
// needs none).
bool InstallQtTranslations(QCoreApplication& application, const QString& language);
