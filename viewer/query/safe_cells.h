// Cell texts made safe for spreadsheets: no formulas out of CSV text, no NUL bytes, no XLSX cell past its limit.
#pragma once

#include <QString>
#include <QVariant>

#include <string>

// A CSV cell as a spreadsheet will take it. Text that starts with "=", "+", "-", "@", a tab or a
// carriage return would be run as a formula (a host name may come from anyone who can answer a
// reverse lookup), so it gets a leading apostrophe, the usual mark of "text as it stands"; text
// that is a plain decimal number ("-12", "+3.5") is no formula and stays as it is. NUL bytes are
// dropped. Numbers (values of a number type) are never changed: only their text is taken.
std::string CsvCellText(const QVariant& value);
// The same rule for a text known to be text (column titles).
std::string SafeCsvText(std::string text);

// The most characters an XLSX cell holds (in UTF-16 units, as the spreadsheet counts them).
constexpr qsizetype kXlsxCellLimit = 32767;
// What marks a cut cell's end.
inline const QString kXlsxCutMark = QStringLiteral(" …[cut at 32767 characters]");

// A text for an XLSX cell: NUL bytes dropped, and a text over kXlsxCellLimit cut to the limit
// with kXlsxCutMark at its end (the spreadsheet library would leave the whole cell out instead).
QString XlsxCellText(QString text);
