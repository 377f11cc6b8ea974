// ShowMsg: the viewer's message boxes of five kinds, behind a presenter that tests replace.
#pragma once

#include <QString>

enum TMsgKind { mkConfirm = 0, mkInfo = 1, mkError = 2, mkWarning = 3, mkStop = 4 };

// Buttons as the answer reports them.
constexpr int kIdOk = 1;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Shows one box and returns the pressed button (kIdYes, kIdNo or kIdOk).
class TMessagePresenter {
public:
    virtual ~TMessagePresenter() = default;
    virtual int Present(const QString& caption, const QString& text, TMsgKind kind) = 0;
};

// The caption of a kind: "確認", "訊息", "錯誤", "警告", "停止".
QString MessageCaption(TMsgKind kind);

// A task-modal box with no owner window: the text, and the caption, buttons and icon of the
// kind (Yes and No for mkConfirm, OK otherwise). Returns the pressed button.
int ShowMsg(const QString& text, TMsgKind kind);

// Replaces the presenter for as long as this object lives (tests answer the boxes with it).
class TScopedMessagePresenter {
public:
    explicit TScopedMessagePresenter(TMessagePresenter& presenter);
    ~TScopedMessagePresenter();
    TScopedMessagePresenter(const TScopedMessagePresenter&) = delete;
    TScopedMessagePresenter& operator=(const TScopedMessagePresenter&) = delete;

private:
    TMessagePresenter* previous_;
};
