#pragma once

#include "dialog-frames/DialogFramesExport.h"

#include "platform/widgets/AppStyler.h"

#include <QDialog>
#include <exception>
#include <functional>

class QPushButton;

namespace platform {
class Application;
}

namespace dialogframes {

// Modal results of the dialogs' buttons (the values the dialogs were designed with).
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrClose = 8 };

// The base of every add-on dialog: the bottom OperationPanel, the form styler and two guards.
// (a) Handlers connected with connectGuarded() never let an error leave a Qt slot: it goes to the
//     application object's handler, which shows it, and the dialog stays usable.
// (b) Escape, reject() and closing through the window frame all ask mayClose() first, so a
//     dialog that is working cannot be ended by any of them; otherwise each ends the dialog as
//     its close or cancel button would.
// (c) Enter presses the frame's default button (Starten or Ok) wherever the focus is, except
//     in a multi-line field or a list, which keep the key for themselves.
// (d) F1 opens the dialog's help page (its help context) wherever the focus is.
class TAVIK_DIALOGFRAMES_EXPORT TMetroBasicdialog : public QDialog {
    Q_OBJECT

public:
    explicit TMetroBasicdialog(platform::Application& app, QWidget* parent = nullptr);
    // The derived dialog is gone by now: what its fields still signal while Qt takes them down
    // (a line edit losing the focus says "editing finished") must not reach its handlers.
    ~TMetroBasicdialog() override;

    QWidget* OperationPanel() const { return m_operationPanel; }
    platform::FormStyler& Metrodlgformstyler() { return m_styler; }
    platform::Application& application() const { return m_app; }

    int helpContext() const { return m_helpContext; }
    void setHelpContext(int context) { m_helpContext = context; }
    // F1 (and a frame's Hilfe button): asks the application object for the dialog's own help
    // page; nothing happens while the dialog has no help context.
    void showHelp();

    // Runs `handler`; an error it throws goes to the application object's handler.
    void guarded(const std::function<void()>& handler);

    template <class Sender, class Signal, class Handler>
    void connectGuarded(Sender* sender, Signal signal, Handler handler) {
        connect(sender, signal, this, [this, handler] { guarded(handler); });
    }

    // Applies the styler's current style to the dialog.
    void applyStyle();

    void done(int result) override;
    void reject() override;

protected:
    // False while the dialog must not close (for example while it works).
    virtual bool mayClose() const { return true; }
    // Places the buttons when the bottom bar changes size.
    virtual void OperationPanelResize() {}

    void keyPressEvent(QKeyEvent* event) override;
    // On the first show the bottom bar's buttons move to the end of the tab order: the fields
    // above them come first, as they are read.
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // A button of the bottom bar with caption, hint, size and picture.
    // Every one of them answers Enter while it has the focus; the frames make one the default.
    QPushButton* addPanelButton(const QString& objectName, const QString& caption, const QString& hint,
                                int width, int height, int icon);

    // True when Enter belongs to `focus` (a list or a multi-line field) rather than to the
    // default button.
    static bool keepsEnter(const QWidget* focus);

private:
    // When the fields need more room than the screen has, they go into a scroll area above the
    // bottom bar, so that the buttons stay on the screen.
    void scrollContentIfTooTall();

    platform::Application& m_app;
    QWidget* m_operationPanel;
    platform::FormStyler m_styler;
    int m_helpContext = 0;
    bool m_tabOrderDone = false;
};

} // namespace dialogframes
