// ShowMsg: the viewer's message boxes of five kinds, behind a presenter that tests replace.
#include "viewer/frame/show_msg.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

// The standard presenter shows a real message box, modal for the whole application, built afresh
// for each call.
class TMessageBoxPresenter final : public TMessagePresenter {
public:
    int Present(const QString& caption, const QString& text, TMsgKind kind) override
    {
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(text);
        box.setWindowModality(Qt::ApplicationModal);
        switch (kind) {
        // Confirm is the only kind with two buttons; Enter gives Yes and Escape gives No.
        case mkConfirm:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? kIdYes : kIdNo;
        case mkInfo: box.setIcon(QMessageBox::Information); break;
        case mkWarning: box.setIcon(QMessageBox::Warning); break;
        // Error and stop differ only in their caption.
        case mkError:
        case mkStop: box.setIcon(QMessageBox::Critical); break;
        }
        // Every kind except confirm shows a single OK button and always reports kIdOk.
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return kIdOk;
    }
};

TMessageBoxPresenter standardPresenter;
// ShowMsg goes through this pointer; it points at the message box presenter unless a
// TScopedMessagePresenter has replaced it.
TMessagePresenter* currentPresenter = &standardPresenter;

}

QString MessageCaption(TMsgKind kind)
{
    switch (kind) {
    case mkConfirm: return QCoreApplication::translate("ShowMsg", "確認");
    case mkInfo: return QCoreApplication::translate("ShowMsg", "訊息");
    case mkError: return QCoreApplication::translate("ShowMsg", "錯誤");
    case mkWarning: return QCoreApplication::translate("ShowMsg", "警告");
    case mkStop: return QCoreApplication::translate("ShowMsg", "停止");
    }
    // Reached only by a value outside the five kinds, which gets an empty caption.
    return {};
}

int ShowMsg(const QString& text, TMsgKind kind)
{
    return currentPresenter->Present(MessageCaption(kind), text, kind);
}

// The presenter given must outlive this object; nested scopes must end in reverse order to restore
// each one in turn.
TScopedMessagePresenter::TScopedMessagePresenter(TMessagePresenter& presenter) : previous_(currentPresenter)
{
    currentPresenter = &presenter;
}

TScopedMessagePresenter::~TScopedMessagePresenter()
{
    currentPresenter = previous_;
}
