// TIEdit: the one-line edit box of a Top window's count.
#include "viewer/rankings/ti_edit.h"

TIEdit::TIEdit(QWidget* parent) : QLineEdit(parent)
{
    setText(QStringLiteral("0"));
}
