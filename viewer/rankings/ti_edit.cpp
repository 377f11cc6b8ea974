// TIEdit: a one-line edit box whose text also reads as a number.
#include "viewer/rankings/ti_edit.h"

#include <QLocale>

TIEdit::TIEdit(QWidget* parent) : QLineEdit(parent)
{
    setText(QStringLiteral("0"));
}

double TIEdit::Value() const
{
    bool ok = false;
    const double value = QLocale::system().toDouble(text().trimmed(), &ok);
    if (ok) return value;
    const double plain = text().trimmed().toDouble(&ok);
    return ok ? plain : fallback_;
}

void TIEdit::SetValue(double value)
{
    setText(QLocale::system().toString(value, 'g', 15));
}
