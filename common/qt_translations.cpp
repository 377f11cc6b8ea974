// The interface language of both programs: its choice, and the translations of our texts and of Qt's own dialogs.
#include "common/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

bool Install(QCoreApplication& application, std::unique_ptr<QTranslator> translator)
{
    // The application owns it from here.
    translator->setParent(&application);
    // Released only after setParent, so the application deletes the translator; the install result
    // is returned.
    return QCoreApplication::installTranslator(translator.release());
}

}

std::optional<QString> InterfaceLanguageNamed(const QString& name)
{
    // Exact, case-sensitive match: "EN" or "zh_tw" names nothing.
    if (name == kEnglishLanguage) return kEnglishLanguage;
    if (name == kChineseLanguage) return kChineseLanguage;
    return std::nullopt;
}

QString LanguageOfUiLanguages(const QStringList& uiLanguages)
{
    for (const QString& entry : uiLanguages) {
        // "en-US", "en_GB", "zh-Hant-TW", "zh"; "C" and "POSIX" make no choice.
        const QString language = entry.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
        if (language == QLatin1String("en")) return kEnglishLanguage;
        if (language == QLatin1String("zh")) return kChineseLanguage;
        // A C or POSIX entry decides Chinese at once; later entries are not examined.
        if (language == QLatin1String("c") || language == QLatin1String("posix")) return kChineseLanguage;
    }
    return kChineseLanguage;
}

QString SystemInterfaceLanguage()
{
    const QLocale system = QLocale::system();
    // The C locale lists "en-US" among its interface languages; it chooses nothing.
    if (system.language() == QLocale::C) return kChineseLanguage;
    return LanguageOfUiLanguages(system.uiLanguages());
}

namespace {

// Takes the option out of either kind of argument list; text turns an argument into a QString.
template <class TArguments, class TText>
TLanguageOption TakeLanguage(TArguments& arguments, TText text)
{
    TLanguageOption option;
    // i advances only past arguments that are not taken. After an erase, the next argument slides
    // into position i. With repeated options the last valid one wins, and the first invalid one
    // stops the scan.
    for (std::size_t i = 0; i < static_cast<std::size_t>(arguments.size());) {
        const QString argument = text(arguments[i]);
        QString value;
        std::size_t taken = 0;
        if (argument == QLatin1String("--lang")) {
            // "--lang" as the last argument takes no value and so gives the error. "--lang --x"
            // takes "--x" as its value and also fails.
            taken = i + 1 < static_cast<std::size_t>(arguments.size()) ? 2 : 1;
            value = taken == 2 ? text(arguments[i + 1]) : QString();
        } else if (argument.startsWith(QLatin1String("--lang="))) {
            taken = 1;
            value = argument.mid(7);
        } else {
            ++i;
            continue;
        }
        arguments.erase(arguments.begin() + static_cast<qsizetype>(i), arguments.begin() + static_cast<qsizetype>(i + taken));
        option.Language = InterfaceLanguageNamed(value);
        if (!option.Language) {
            option.Error = QCoreApplication::translate("CommandLine", "--lang needs en or zh_TW");
            return option;
        }
    }
    return option;
}

}

TLanguageOption TakeLanguageOption(QStringList& arguments)
{
    return TakeLanguage(arguments, [](const QString& argument) { return argument; });
}

TLanguageOption TakeLanguageOption(std::vector<std::string>& arguments)
{
    return TakeLanguage(arguments, [](const std::string& argument) { return QString::fromLocal8Bit(argument); });
}

bool InstallQtTranslations(QCoreApplication& application, const QString& language)
{
    auto translator = std::make_unique<QTranslator>();
    // When Qt's translations folder has no file for the language, nothing is installed.
    if (!translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    return Install(application, std::move(translator));
}

QString InstalledTranslations(const QString& program)
{
    // The path is composed from the program's folder and not resolved, so ".." stays in it.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + program + QStringLiteral("/translations");
}

bool InstallInterfaceLanguage(QCoreApplication& application, const QString& language, const QString& folder)
{
    // Its result is ignored: a language without Qt dialog translations still succeeds.
    InstallQtTranslations(application, language);
    // Chinese is what the texts are written in.
    if (language == kChineseLanguage) return true;
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("traf_") + language;
    // The program's own folder is tried first; folder is used only when that fails and folder is
    // not empty.
    if (!translator->load(name, QCoreApplication::applicationDirPath()) && (folder.isEmpty() || !translator->load(name, folder)))
        return false;
    return Install(application, std::move(translator));
}
