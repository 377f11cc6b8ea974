// The check that every text of a Qt translation file has a finished translation in the language's own script.
#include "ts_check.h"

#include <QXmlStreamReader>

// Scans each UTF-16 unit and returns true at the first one in the CJK symbols and punctuation, CJK
// ideograph, compatibility ideograph or halfwidth and fullwidth form ranges. For example, "流量"
// returns true at its first character, and "Traffic" returns false.
bool HoldsChineseScript(const QString& text)
{
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if ((code >= 0x3000 && code <= 0x303F) || (code >= 0x3400 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF) ||
            (code >= 0xFF00 && code <= 0xFFEF))
            return true;
    }
    return false;
}

namespace {

// The parts of one message, gathered while the reader walks its elements and reset at each
// message's start and end.
struct TMessage {
    QString Source;
    QString Translation;
    QString Type;       // the translation's type: empty when finished
    QString Location;   // file:line of its first use, when the file records it
};

// Uses the recorded file:line when there is one, otherwise the context's name. This gives, for
// example, main.cpp:12: "查詢".
QString Describe(const QString& context, const TMessage& message)
{
    const QString where = message.Location.isEmpty() ? context : message.Location;
    return where + QStringLiteral(": \"") + message.Source + QStringLiteral("\"");
}

}

// Reads the file in one forward pass. The current context name and the current message are the
// only state, and each problem is added when its message element ends.
QStringList TranslationProblems(const QByteArray& tsFile)
{
    QStringList problems;
    QXmlStreamReader xml(tsFile);
    QString context;
    TMessage message;
    bool sawTs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("TS")) sawTs = true;
            else if (name == QLatin1String("name") && message.Source.isNull()) context = xml.readElementText();
            else if (name == QLatin1String("message")) message = TMessage{};
            else if (name == QLatin1String("location") && message.Location.isEmpty())
                message.Location = xml.attributes().value(QLatin1String("filename")).toString() + QLatin1Char(':') +
                                   xml.attributes().value(QLatin1String("line")).toString();
            else if (name == QLatin1String("source")) message.Source = xml.readElementText();
            else if (name == QLatin1String("translation")) {
                message.Type = xml.attributes().value(QLatin1String("type")).toString();
                // Includes child elements so a plural translation's numerusform texts are read
                // together.
                message.Translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // Vanished and obsolete messages fall into this empty branch and are never reported.
            if (message.Type == QLatin1String("vanished") || message.Type == QLatin1String("obsolete")) {
            } else if (!message.Type.isEmpty() || message.Translation.isEmpty()) {
                problems << QStringLiteral("no finished translation: ") + Describe(context, message);
            } else if (HoldsChineseScript(message.Translation)) {
                problems << QStringLiteral("translation still in Chinese script: ") + Describe(context, message);
            }
            // Resetting makes Source null again, so the next context's name element is taken as
            // the context.
            message = TMessage{};
        } else if (xml.isEndElement() && xml.name() == QLatin1String("context")) {
            context.clear();
        }
    }
    // A parse error replaces the missing TS report. Problems found before the error stay in the
    // list.
    if (xml.hasError()) problems << QStringLiteral("not a readable translation file: ") + xml.errorString();
    else if (!sawTs) problems << QStringLiteral("not a translation file: no TS element");
    return problems;
}
