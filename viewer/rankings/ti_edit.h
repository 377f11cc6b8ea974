// TIEdit: a one-line edit box whose text also reads as a number.
#pragma once

#include <QLineEdit>

class TIEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
public:
    explicit TIEdit(QWidget* parent = nullptr);

    // The text as a number, or the fallback (0) when the text is not a number.
    double Value() const;
    // Sets the text to the number in general notation with up to 15 significant digits.
    void SetValue(double value);

private:
    double fallback_ = 0.0;
};
