/*
 * Connects the window's signals to the dialog's handlers, one connection for each signal, with the
 * dialog's loop object as the receiver. The close request is queued, so OnClose runs from the
 * event loop after the window's own code has returned.
 */
#include "app/dialog_wiring.h"

#include "dialog/pellion_dlg.h"
#include "dialog/ui_loop_qt.h"
#include "views/qt_dialog_view.h"

namespace pellion {

void ConnectWindow(QtDialogView& window, CPellionDlg& dialog) {
    // The dialog's loop as context: what is still queued for the dialog when
    // it goes is dropped with it.
    QObject* const context = &LoopObject(dialog.uiLoop());
    // Copies the member pointer into the slot, since `handler` is gone once this returns, but
    // refers to the dialog itself.
    const auto call = [&dialog](void (CPellionDlg::*handler)()) {
        return [&dialog, handler] { (dialog.*handler)(); };
    };
    QObject::connect(&window, &QtDialogView::versionClicked, context,
                     call(&CPellionDlg::OnVersion));
    QObject::connect(&window, &QtDialogView::startClicked, context, call(&CPellionDlg::OnStart));
    QObject::connect(&window, &QtDialogView::cancelClicked, context, call(&CPellionDlg::OnCancel));
    QObject::connect(&window, &QtDialogView::repairClicked, context, call(&CPellionDlg::OnRepair));
    QObject::connect(&window, &QtDialogView::portChosen, context,
                     call(&CPellionDlg::OnPortSelChange));
    QObject::connect(&window, &QtDialogView::closeRequested, context, call(&CPellionDlg::OnClose),
                     Qt::QueuedConnection);
    QObject::connect(&window, &QtDialogView::firmwareChosen, context,
                     [&dialog](const QString& path) { dialog.OnOpenFirmware(path.toStdString()); });
    QObject::connect(&window, &QtDialogView::systemCommand, context,
                     [&window, &dialog](unsigned id) {
                         // The window carries out a system command only when the dialog's handler
                         // returns true.
                         if (dialog.OnSysCommand(id)) window.RunSystemCommand(id);
                     });
}

}  // namespace pellion
