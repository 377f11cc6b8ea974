// Stored texts as the windows, reports and spreadsheet exports show them: bidirectional control marks made visible.
#include "common/display_text.h"

#include <algorithm>

namespace {

bool IsBidiControl(char16_t c)
{
    return c == u'\u061C' || c == u'\u200E' || c == u'\u200F' || (c >= u'\u202A' && c <= u'\u202E') ||
           (c >= u'\u2066' && c <= u'\u2069');
}

} // namespace

QString DisplayText(const QString& text)
{
    // Names almost never hold one: the text is shared, not copied, then.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return IsBidiControl(c.unicode()); })) return text;
    QString shown;
    shown.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (IsBidiControl(c.unicode()))
            shown += QStringLiteral("<U+%1>").arg(static_cast<uint>(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}
