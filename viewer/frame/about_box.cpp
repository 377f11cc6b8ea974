// Tfmver: the viewer's About box.
#include "viewer/frame/about_box.h"

#include "viewer/frame/viewer_fonts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The flags ask for a title bar without the default window buttons; the dialog is closed through
// its button.
Tfmver::Tfmver(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fmver"));
    setWindowTitle(QCoreApplication::translate("Tfmver", "程式版權所有"));
    setFont(ViewerFont(16));
    // Fixed size, so the dialog cannot be resized.
    setFixedSize(422, 160);

    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel(QStringLiteral("Orvane KESTROM 1.0"), this);
    product->setObjectName(QStringLiteral("Label1"));
    auto* rights = new QLabel(QStringLiteral("Copyright © Orvane. All rights reserved."), this);
    rights->setObjectName(QStringLiteral("Label2"));
    auto* ok = new QPushButton(QCoreApplication::translate("Tfmver", "確認"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    // As the default button it is pressed by Enter; its click accepts the dialog through
    // Button1Click.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &Tfmver::Button1Click);
    layout->addWidget(product, 0, Qt::AlignHCenter);
    layout->addWidget(rights, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}
