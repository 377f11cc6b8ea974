// Messages in the log's English and through the installed translation, with their arguments.
#include "collector/notice.h"

#include "support/qt_application.h"

#include <gtest/gtest.h>

#include <QTranslator>

namespace {

// Translates two sources of the context "TNotice" and nothing else.
class TTwoTexts final : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QLatin1String(context) != QLatin1String("TNotice")) return {};
        if (QString::fromUtf8(source) == QStringLiteral("甲 %1 乙 %2")) return QStringLiteral("First %1 second %2");
        if (QString::fromUtf8(source) == QStringLiteral("%1 天")) return QStringLiteral("%1 days");
        return {};
    }
    bool isEmpty() const override { return false; }
};

TEST(Notice, BothFormsWithTheirArguments)
{
    TestApplication();
    const TNotice days = TNotice("%1 天", "%1 days").Arg(int64_t{3});
    const struct {
        const char* name;
        TNotice notice;
        std::string english;
        QString untranslated, translated;
    } cases[] = {
        {"two texts", TNotice("甲 %1 乙 %2", "A %1 B %2").Arg("x").Arg(int64_t{-12}), "A x B -12", "甲 x 乙 -12", "First x second -12"},
        // An argument is put in as it is: its own %2 is not taken for the next one's place.
        {"an argument holding a number's mark", TNotice("甲 %1 乙 %2", "A %1 B %2").Arg("%2").Arg("y"), "A %2 B y", "甲 %2 乙 y",
         "First %2 second y"},
        {"a number without its argument", TNotice("甲 %1 乙 %2", "A %1 B %2").Arg("x"), "A x B %2", "甲 x 乙 %2", "First x second %2"},
        {"untranslated source", TNotice("丙 %1", "C %1").Arg("z"), "C z", "丙 z", "丙 z"},
        // Put in before the translation was installed, the part keeps its source.
        {"a notice as an argument", TNotice("丙 %1", "C %1").Arg(days), "C 3 days", "丙 3 天", "丙 3 天"},
        {"empty", TNotice(), "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.notice.English(), c.english) << c.name;
        EXPECT_EQ(c.notice.Translated(), c.untranslated) << c.name;
    }
    TTwoTexts translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    // A notice argument takes the translation installed when it is put in.
    const TNotice translatedDays = TNotice("丙 %1", "C %1").Arg(TNotice("%1 天", "%1 days").Arg(int64_t{3}));
    for (const auto& c : cases) {
        EXPECT_EQ(c.notice.English(), c.english) << c.name;
        EXPECT_EQ(c.notice.Translated(), c.translated) << c.name;
    }
    EXPECT_EQ(translatedDays.Translated(), "丙 3 days");
    EXPECT_EQ(translatedDays.English(), "C 3 days");
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
