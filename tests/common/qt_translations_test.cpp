// Tests of the interface language's choice: the user's interface languages, --lang, and the check of the translation file.
#include "common/qt_translations.h"
#include "ts_check.h"

#include <gtest/gtest.h>

namespace {

// The first entry whose language is English or Chinese decides, written with '-' or '_' and in
// either case ("en_GB", "EN"). Entries in other languages and empty entries are skipped. A "C" or
// "POSIX" entry ends the search with Chinese, so {"POSIX", "en-US"} never reaches English. An
// empty list also gives Chinese.
TEST(InterfaceLanguageTest, TheFirstEnglishOrChineseInterfaceLanguageChoosesElseChinese)
{
    // Each list is in the user's order of preference, as the system reports it.
    const struct {
        QStringList UiLanguages;
        QString Expected;
    } cases[] = {
        {{"en-US"}, kEnglishLanguage},
        {{"en_GB", "zh-TW"}, kEnglishLanguage},
        {{"zh-Hant-TW", "en-US"}, kChineseLanguage},
        {{"zh-TW"}, kChineseLanguage},
        {{"zh"}, kChineseLanguage},
        {{"de-DE", "en-US"}, kEnglishLanguage},   // German is not spoken: the next choice
        {{"de-DE", "fr-FR"}, kChineseLanguage},   // nothing spoken: the texts' own language
        {{"C"}, kChineseLanguage},
        {{"POSIX", "en-US"}, kChineseLanguage},
        {{}, kChineseLanguage},
        {{"", "EN"}, kEnglishLanguage},
    };
    // The joined list names the failing case, since several cases share an expected value.
    for (const auto& c : cases) EXPECT_EQ(LanguageOfUiLanguages(c.UiLanguages), c.Expected) << c.UiLanguages.join(',').toStdString();
}

// Both "--lang value" and "--lang=value" are taken out at any position, and the last one given
// wins. Only "en" and "zh_TW" are accepted, exactly as spelled: "EN" and "fr" are refused. A
// missing or empty value is refused too.
TEST(InterfaceLanguageTest, LangIsTakenOutOfTheArgumentsWhereverItStandsAndOnlyNamesALanguage)
{
    const struct {
        QStringList Arguments;
        // nullopt: no --lang was given, so the caller chooses from the system's languages.
        std::optional<QString> Language;
        // True when TakeLanguageOption returns a non-empty error message.
        bool Error;
        // What must remain after --lang and its value are removed; compared only in cases without
        // an error.
        QStringList Left;
    } cases[] = {
        {{"--db", "x.sqlite"}, std::nullopt, false, {"--db", "x.sqlite"}},
        {{"--lang", "en", "--db", "x.sqlite"}, kEnglishLanguage, false, {"--db", "x.sqlite"}},
        {{"--export", "users", "--lang", "zh_TW"}, kChineseLanguage, false, {"--export", "users"}},
        {{"--lang=en", "--headless"}, kEnglishLanguage, false, {"--headless"}},
        {{"--lang", "zh_TW", "--lang", "en"}, kEnglishLanguage, false, {}},   // the last one given
        {{"--lang"}, std::nullopt, true, {}},
        {{"--lang", "fr"}, std::nullopt, true, {}},
        {{"--lang", "EN"}, std::nullopt, true, {}},
        {{"--lang="}, std::nullopt, true, {}},
        {{"--lang", "--db", "x"}, std::nullopt, true, {"x"}},
    };
    for (const auto& c : cases) {
        // TakeLanguageOption removes entries from the list it is given, so it works on a copy and
        // c.Arguments stays whole for the message.
        QStringList arguments = c.Arguments;
        const TLanguageOption option = TakeLanguageOption(arguments);
        const std::string given = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(option.Language, c.Language) << given;
        // Success is shown only by an empty Error string; there is no separate flag.
        EXPECT_EQ(!option.Error.isEmpty(), c.Error) << given;
        if (!c.Error) {
            EXPECT_EQ(arguments, c.Left) << given;
        }
    }
}

// The std::vector<std::string> form removes "--lang en" while every other entry keeps its bytes,
// including "\xff\xfe", which is not valid UTF-8. It refuses an unknown language just as the
// QStringList form does.
TEST(InterfaceLanguageTest, ArgumentsKeptAsBytesLoseOnlyTheLanguage)
{
    // A file name that is not UTF-8 must reach the program byte for byte.
    std::vector<std::string> arguments{"--read", "\xff\xfe.pcap", "--lang", "en", "--db", "t.sqlite"};
    const TLanguageOption option = TakeLanguageOption(arguments);
    EXPECT_EQ(option.Language, kEnglishLanguage);
    EXPECT_EQ(arguments, (std::vector<std::string>{"--read", "\xff\xfe.pcap", "--db", "t.sqlite"}));
    std::vector<std::string> wrong{"--lang=xx"};
    EXPECT_FALSE(TakeLanguageOption(wrong).Error.isEmpty());
}

// SystemInterfaceLanguage depends on the environment the tests run in. A C locale falls back to
// Chinese, as the "C" case above does.
TEST(InterfaceLanguageTest, TheCLocaleChoosesChinese)
{
    // The tests run in C.UTF-8.
    EXPECT_EQ(SystemInterfaceLanguage(), kChineseLanguage);
}

// Wraps the given message elements in a TS document with one context, so each case spells out only
// its messages.
QByteArray Ts(const QByteArray& messages)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"en\">\n"
           "<context>\n<name>Tfmmain</name>\n" + messages + "</context>\n</TS>\n";
}

// A message is a problem when its translation is marked unfinished (even with a draft), is empty,
// or still holds Chinese script or full-width punctuation such as "：". Vanished and obsolete
// messages are skipped. A given location is reported as file:line. Input that is not well-formed
// XML (including a file cut to 120 bytes) or has no TS root gives one problem.
TEST(TranslationCheckTest, EveryTextNeedsAFinishedTranslationOutOfChineseScript)
{
    const struct {
        const char* Name;
        QByteArray File;
        int Problems;
        // A text expected in the first problem. An empty value leaves that problem's wording
        // unchecked.
        const char* Names;   // a text each problem names
    } cases[] = {
        {"finished", Ts("<message><source>關於</source><translation>About</translation></message>"), 0, ""},
        {"English source, own translation", Ts("<message><source>Start Monitor</source><translation>Start Monitor</translation></message>"), 0, ""},
        {"vanished texts are not looked at",
         Ts("<message><source>舊的</source><translation type=\"vanished\">Old</translation></message>"
            "<message><source>更舊的</source><translation type=\"obsolete\"></translation></message>"),
         0, ""},
        {"new text", Ts("<message><source>視窗</source><translation type=\"unfinished\"></translation></message>"), 1, "視窗"},
        {"unfinished with a draft", Ts("<message><source>視窗</source><translation type=\"unfinished\">Window</translation></message>"), 1, "視窗"},
        {"empty translation", Ts("<message><source>視窗</source><translation></translation></message>"), 1, "視窗"},
        {"still Chinese", Ts("<message><source>視窗</source><translation>視窗 Window</translation></message>"), 1, "視窗"},
        {"full-width punctuation", Ts("<message><source>原因：%1</source><translation>Cause：%1</translation></message>"), 1, "原因"},
        {"location named",
         Ts("<message><location filename=\"/src/viewer/frame/main_window.cpp\" line=\"95\"/><source>視窗</source>"
            "<translation type=\"unfinished\"></translation></message>"),
         1, "main_window.cpp:95"},
        {"not XML", "視窗 <TS", 1, "not a readable"},
        {"cut short", Ts("<message><source>視窗</source><translation>Window</translation></message>").left(120), 1, "not a readable"},
        {"no TS element", "<?xml version=\"1.0\"?><html/>", 1, "not a translation file"},
        {"empty file", "", 1, ""},
    };
    for (const auto& c : cases) {
        const QStringList problems = TranslationProblems(c.File);
        EXPECT_EQ(problems.size(), c.Problems) << c.Name << ": " << problems.join('\n').toStdString();
        // Reads front() only when a problem is both expected and reported, so a wrong count does
        // not also read an empty list.
        if (c.Problems > 0 && !problems.isEmpty()) {
            EXPECT_TRUE(problems.front().contains(QString::fromUtf8(c.Names))) << c.Name << ": " << problems.front().toStdString();
        }
    }
}

}
