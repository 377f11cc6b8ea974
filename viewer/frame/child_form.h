// TChildForm: the base of every window inside the viewer's main window.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <QSize>

#include <vector>

class Tfmmain;

// A child window. It asks before it closes (unless the whole program is closing), shows its
// caption in the main window's status bar when activated, and frees the windows it owns with
// itself: a drill-down window passes the window that opened it as its owner.
class TChildForm : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit TChildForm(Tfmmain& main, TChildForm* owner = nullptr);
    ~TChildForm() override;

    // Asks whether to close this window; true on Yes.
    virtual bool ConfirmClose();
    // Writes this window's caption into status panel 2.
    virtual void ShowCaptionInStatus();

    Tfmmain& MainWindow() const { return main_; }
    // The window that opened this one and frees it with itself, or none.
    const TChildForm* Owner() const { return owner_.data(); }
    // The window's client area, where a window puts its layout.
    QWidget& ClientArea() const { return *client_; }

    static constexpr QSize kClientSize{618, 444};
    // Whether the main window shows it maximized when it adds it.
    bool OpensMaximized() const { return opensMaximized_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Runs once the close is confirmed, before the window is freed (the statistics windows
    // close their query here).
    virtual void FormClose() {}
    void SetOpensMaximized(bool maximized) { opensMaximized_ = maximized; }

private:
    Tfmmain& main_;
    QWidget* client_ = nullptr;
    bool opensMaximized_ = false;
    std::vector<QPointer<TChildForm>> owned_;
    QPointer<TChildForm> owner_;
};
