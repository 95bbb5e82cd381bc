#include "app/dialog_wiring.h"

#include "dialog/pellion_dlg.h"
#include "views/qt_dialog_view.h"

namespace pellion {

void ConnectWindow(QtDialogView& window, CPellionDlg& dialog) {
    QObject::connect(&window, &QtDialogView::versionClicked, &dialog, &CPellionDlg::OnVersion);
    QObject::connect(&window, &QtDialogView::startClicked, &dialog, &CPellionDlg::OnStart);
    QObject::connect(&window, &QtDialogView::cancelClicked, &dialog, &CPellionDlg::OnCancel);
    QObject::connect(&window, &QtDialogView::repairClicked, &dialog, &CPellionDlg::OnRepair);
    QObject::connect(&window, &QtDialogView::portChosen, &dialog, &CPellionDlg::OnPortSelChange);
    QObject::connect(&window, &QtDialogView::closeRequested, &dialog, &CPellionDlg::OnClose,
                     Qt::QueuedConnection);
    QObject::connect(&window, &QtDialogView::firmwareChosen, &dialog,
                     [&dialog](const QString& path) { dialog.OnOpenFirmware(path.toStdString()); });
    QObject::connect(&window, &QtDialogView::systemCommand, &dialog,
                     [&window, &dialog](unsigned id) {
                         if (dialog.OnSysCommand(id)) window.RunSystemCommand(id);
                     });
}

ConsoleView::Actions ConsoleActions(CPellionDlg& dialog) {
    return {
        .pressVersion = [&dialog] { dialog.OnVersion(); },
        .pressStart = [&dialog] { dialog.OnStart(); },
        .requestClose = [&dialog] { dialog.OnClose(); },
        .updateCompleted = [&dialog] { return dialog.UpdateCompleted(); },
    };
}

}  // namespace pellion
