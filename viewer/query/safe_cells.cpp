// Spreadsheet-safe cell texts for the CSV and XLSX exports.
#include "viewer/query/safe_cells.h"

#include "common/display_text.h"

#include <algorithm>

namespace {

bool IsNumberType(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// "-12", "+3.5", "7": digits with at most one sign in front and one decimal point.
bool IsPlainNumber(const std::string& text)
{
    // Reads text[0] without a size check, so the text must not be empty; SafeCsvText returns
    // before calling it on empty text. Trace "-12": the sign is skipped, 1 and 2 set digits, so it
    // is a plain number; "-" alone or "+." sets no digit and is not.
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') digits = true;
        else if (text[i] == '.' && !point) point = true;
        else return false;
    }
    return digits;
}

} // namespace

std::string SafeCsvText(std::string text)
{
    // NUL bytes go before the empty check and the first-character test, so "\0=1" is judged as
    // "=1" and gets its apostrophe.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    if (text.empty()) return text;
    const bool formulaStart = std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    // "=SUM(A1)" becomes "'=SUM(A1)"; "-12" and "+3.5" stay as they are, while "-12abc" gets the
    // apostrophe.
    if (formulaStart && !IsPlainNumber(text)) text.insert(0, 1, '\'');
    return text;
}

std::string CsvCellText(const QVariant& value)
{
    if (value.isNull()) return {};
    // A value of a number type keeps its own text, never quoted; a number that arrives as a string
    // takes the text path below.
    if (IsNumberType(value)) return value.toString().toStdString();
    return SafeCsvText(DisplayText(value.toString()).toStdString());
}

QString XlsxCellText(QString text)
{
    text = DisplayText(text);
    text.remove(QChar(u'\0'));
    if (text.size() <= kXlsxCellLimit) return text;
    // The kept part plus kXlsxCutMark comes to at most kXlsxCellLimit units, or one less when a
    // high surrogate is stepped back over.
    qsizetype keep = kXlsxCellLimit - kXlsxCutMark.size();
    // Never half a surrogate pair.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
    return text.left(keep) + kXlsxCutMark;
}
