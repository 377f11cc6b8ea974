// TChildForm: the base of every window inside the viewer's main window.
#include "viewer/frame/child_form.h"

#include "viewer/frame/main_window.h"
#include "viewer/frame/show_msg.h"
#include "viewer/frame/viewer_fonts.h"

#include <QCloseEvent>
#include <QCoreApplication>

TChildForm::TChildForm(Tfmmain& main, TChildForm* owner) : main_(main), owner_(owner)
{
    // An accepted close frees the window, and its destructor then frees the windows it owns.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ViewerFont(13));
    client_ = new QWidget(this);
    client_->resize(kClientSize);
    setWidget(client_);
    resize(sizeHint().expandedTo(kClientSize));
    move(0, 0);
    // The owner keeps this window in a QPointer list. If the window is freed first, its entry
    // turns null.
    if (owner != nullptr) owner->owned_.emplace_back(this);
}

TChildForm::~TChildForm()
{
    // A QPointer whose window is already freed yields null, and deleting null does nothing, so
    // each window is freed only once.
    for (const QPointer<TChildForm>& window : owned_) delete window.data();
}

bool TChildForm::ConfirmClose()
{
    return ShowMsg(QCoreApplication::translate("TChildForm", "是否確定關閉 %1視窗").arg(windowTitle()), mkConfirm) == kIdYes;
}

void TChildForm::ShowCaptionInStatus()
{
    main_.SetStatusPanel(2, windowTitle());
}

void TChildForm::closeEvent(QCloseEvent* event)
{
    // Closing the program frees every child without asking each one.
    if (!main_.IsClosing()) {
        // Answering No ignores the event, so the window stays open and FormClose never runs.
        if (!ConfirmClose()) {
            event->ignore();
            return;
        }
        main_.SetStatusPanel(2, QString());
    }
    FormClose();
    QMdiSubWindow::closeEvent(event);
}
