// Tfmver: the viewer's About box.
#pragma once

#include <QDialog>

class Tfmver : public QDialog {
    Q_OBJECT
public:
    explicit Tfmver(QWidget* owner);

private:
    void Button1Click() { accept(); }
};
