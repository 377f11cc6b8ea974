// TIEdit: the one-line edit box of a Top window's count.
#pragma once

#include <QLineEdit>

class TIEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TIEdit(QWidget* parent = nullptr);
};
