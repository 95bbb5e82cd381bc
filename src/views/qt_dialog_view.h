// The program's window: resource 102 as a Qt dialog. It only shows what the
// dialog's logic tells it through DialogView and reports what the user does
// through its signals; the application connects those to CPellionDlg.
//
// Windows habits it keeps: Enter and Escape do nothing, the title bar's close
// asks the logic (which ignores it while Cancel is disabled), a port list that
// nothing has selected shows no entry, and the "&About Pellion..." item of
// the window menu (right click, or Alt+Space) sends a system command that the
// logic ignores. The window has a fixed size and no maximize button.
//
// What it adds for the person at the bench: a status or message text too long
// for its line is shortened, with the whole text in its tooltip (a frame
// quoted in it keeps to one line, its TABs shown as blanks); a note line
// under the status; the bar's percentage and time left, or the resend that
// waits; each port's name beside its number in the opened list; message boxes
// captioned with the window title and wide enough to show all of it. Its
// icon is the program's mark (app_icon.h). "Open firmware..." and a file
// dropped on the window hand a firmware file to the logic; both are offered
// only while Cancel is enabled, which is whenever no write runs.
#pragma once

#include <QDialog>

#include <map>
#include <string>
#include <vector>

#include "dialog/dialog_view.h"
#include "views/view_layout.h"

class QComboBox;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;

namespace pellion {

class QtDialogView : public QDialog, public DialogView {
    Q_OBJECT
  public:
    explicit QtDialogView(QWidget* parent = nullptr);
    ~QtDialogView() override;

    // DialogView
    void setTitle(const std::string& title) override;
    void setText(ControlId id, const std::string& text) override;
    void setStatusNote(const std::string& note) override;
    void setEnabled(ControlId id, bool enabled) override;
    bool isEnabled(ControlId id) const override;
    void hide(ControlId id) override;
    void show(ControlId id) override;
    using QDialog::show;  // the window itself
    void setProgressRange(int max) override;
    void setProgressPos(int pos) override;
    void setProgressNote(const ProgressNote& note) override;
    void messageBox(const std::string& text, BoxIcon icon, const std::string& caption) override;
    // Yes and No, No the default (Enter and Escape answer No).
    bool askYesNo(const std::string& text, BoxIcon icon, const std::string& caption) override;
    void resetPorts() override;
    void addPort(const std::string& entry, const std::string& name) override;
    int portCount() const override;
    void selectPort(int index) override;
    int selectedPort() const override;
    std::string portText(int index) const override;
    void endDialog(int exitCode) override;

    // Shows the window and runs it modally until endDialog; returns the exit
    // code. A dialog that ended before (in its initialisation) returns at once.
    int run();
    bool ended() const { return ended_; }
    int exitCode() const { return exitCode_; }

    // The text last set on a control, exactly as set (CR LF included).
    std::string text(ControlId id) const;
    QWidget* control(ControlId id) const;
    QLabel* statusNote() const { return note_; }
    QPushButton* openFirmwareButton() const { return openFirmware_; }
    // Where "Open firmware..." opens next: the folder of the last file
    // chosen or dropped (the program stores no settings, so only this run).
    const QString& firmwareFolder() const { return firmwareFolder_; }
    QMenu* systemMenu() const { return systemMenu_; }
    // The default handling of a window-menu command the dialog did not take:
    // minimise, or the close request. Other ids do nothing.
    void RunSystemCommand(unsigned commandId);
    DialogBaseUnits baseUnits() const { return base_; }
    // Another start of the program wants this one: the window comes out of
    // its minimised state and asks to be raised and focused, and so does a
    // message box open over it (or open alone, before the window shows).
    void bringToFront();

  signals:
    void versionClicked();
    void startClicked();
    void cancelClicked();
    void repairClicked();
    void closeRequested();                   // title bar, Alt+F4, window menu
    void portChosen();                       // the user chose an entry of IDC_PORT
    void systemCommand(unsigned commandId);  // an item of the window menu was chosen
    // The user chose a firmware file ("Open firmware..." or a drop).
    void firmwareChosen(const QString& path);

  public slots:
    // Escape and every framework path to "cancel" do nothing: only the logic ends the dialog.
    void reject() override {}
    void accept() override {}

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void buildControls();
    void buildSystemMenu();
    // "Open firmware...": the file dialog, in the last folder.
    void chooseFirmwareFile();
    // The one local file a drag carries, while a file may be loaded; else empty.
    QString droppableFile(const QMimeData* data) const;
    void takeFirmwareFile(const QString& path);
    // Shows a static text's lines in its label: as many as the label holds
    // (less the note's line under the status), each shortened to its width.
    void showLabelText(ControlId id);
    // A modal box with these buttons, as messageBox describes it; the button pressed.
    int runBox(const std::string& text, BoxIcon icon, const std::string& caption, int buttons,
               int defaultButton);

    DialogBaseUnits base_;
    std::map<ControlId, QWidget*> controls_;
    std::map<ControlId, std::string> texts_;
    std::vector<std::string> entries_;  // the port list as added, byte for byte
    QProgressBar* progress_ = nullptr;
    QLabel* note_ = nullptr;
    QComboBox* ports_ = nullptr;
    QPushButton* openFirmware_ = nullptr;
    QString firmwareFolder_;
    QMenu* systemMenu_ = nullptr;
    bool ending_ = false;  // inside endDialog: let the window close
    bool ended_ = false;
    int exitCode_ = 0;
};

}  // namespace pellion
