/*
 * Builds the dialog's window from the layout table, shows what the DialogView calls pass in and
 * turns user actions into signals. The constructor measures the font first, because the dialog
 * units of every control and of the window are converted with that result. Controls that have an
 * id are kept in a map, beside a second map with their texts exactly as set, from which shortened
 * labels can be fitted again. Closing goes through the logic: a close request becomes a signal,
 * and endDialog is what finally lets the window go.
 */
#include "views/qt_dialog_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyledItemDelegate>

#include <algorithm>

#include "views/app_icon.h"
#include "views/progress_text.h"
#include "views/status_display.h"

namespace pellion {
namespace {

constexpr int kInitialProgressMax = 100;   // a fresh progress bar's range is 0..100
constexpr int kProgressMaxLimit = 0xFFFF;  // the range travels in a 16-bit word
constexpr int kVisiblePortEntries = 4;     // what the 53-unit drop-down shows at once
// Item data role that carries a port's name: addPort stores it, the delegate and the closed box's
// tooltip read it.
constexpr int kPortNameRole = Qt::UserRole + 1;
constexpr const char* kPortNameGap = "   ";
// Pixels a title bar takes besides its caption: the window icon and the
// buttons. A box narrower than caption plus this gets its caption cut.
constexpr int kTitleBarReserve = 120;
constexpr int kPopupMargin = 40;  // pixels: the opened list's frame and scroll bar

// The length is passed explicitly because a string_view need not end in a null character.
QString FromText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Static texts break their lines at CR LF; a lone CR shows nothing.
QString DisplayText(const std::string& text) {
    QString shown = FromText(text);
    // With the CR gone, the LF alone breaks the line: "A\r\nB" becomes "A\nB".
    shown.remove(QLatin1Char('\r'));
    return shown;
}

// Dialog units scale with the font, so the average character width is derived from the measured
// width of the 52 upper and lower case letters, and the height from the font's own metrics.
DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {AverageCharWidth(letters), metrics.height()};
}

QRect PixelRect(DialogRect du, DialogBaseUnits base) {
    const DialogRect px = ToPixels(du, base);
    return {px.x, px.y, px.width, px.height};
}

// The opened port list shows each port's name beside its entry; the closed
// box keeps to the entry, which is all its 52 dialog units can hold.
class PortEntryDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The base class fills in the entry's text first, so the name has to be appended after it.
    // Painting and size calculation both pass through here, which gives the longer line its room.
    // An entry with an empty name stays as it is.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString name = index.data(kPortNameRole).toString();
        if (!name.isEmpty()) option->text += QLatin1String(kPortNameGap) + name;
    }
};

// Return is the main Enter key and Enter the one on the keypad, so both are tested. The dialog's
// own key handler and the filter on its controls share this test.
bool IsDialogKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
           key->key() == Qt::Key_Escape;
}

}  // namespace

QtDialogView::QtDialogView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD_MAIN"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    QFont font(FromText(kDialogFontFamily), kDialogFontPoints, QFont::Bold);
    setFont(font);
    // Measured from the font the widget reports after setFont. This must come before buildControls
    // and setFixedSize, which both convert dialog units with base_.
    base_ = BaseUnitsOf(this->font());
    // The big and the small icon of the title bar and the task bar.
    setWindowIcon(PellionIcon());
    firmwareFolder_ = QDir::homePath();
    setAcceptDrops(true);
    buildControls();
    buildSystemMenu();
    setFixedSize(DuToPixelsX(kDialogWidthDu, base_), DuToPixelsY(kDialogHeightDu, base_));
}

QtDialogView::~QtDialogView() = default;

// Creates one widget for each table entry, then the note label and the firmware button, which are
// not in the table, and last the signal connections. The connections need the widgets to exist, so
// they stay at the end.
void QtDialogView::buildControls() {
    for (const ControlTemplate& item : kMainDialogControls) {
        QWidget* widget = nullptr;
        QRect rect = PixelRect(item.rect, base_);
        switch (item.kind) {
            case ControlKind::Static: {
                auto* label = new QLabel(FromText(item.text), this);
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                // The status and message lines are fitted line by line instead.
                const bool fitted =
                    item.id == ControlId::IDC_STATUS || item.id == ControlId::IDC_MESSAGE;
                label->setWordWrap(!fitted);
                widget = label;
                break;
            }
            case ControlKind::Progress: {
                progress_ = new QProgressBar(this);
                progress_->setRange(0, kInitialProgressMax);
                progress_->setValue(0);
                progress_->setTextVisible(true);
                progress_->setFormat(QStringLiteral("%p%"));
                progress_->setAlignment(Qt::AlignCenter);
                widget = progress_;
                break;
            }
            case ControlKind::PushButton:
            case ControlKind::DefaultPushButton: {
                auto* button = new QPushButton(FromText(item.text), this);
                // Buttons in a QDialog are auto-default unless told otherwise, and a focused one
                // would then take over the default mark from the button the table names.
                button->setAutoDefault(false);
                button->setDefault(item.kind == ControlKind::DefaultPushButton);
                widget = button;
                break;
            }
            case ControlKind::DropDownList: {
                ports_ = new QComboBox(this);
                ports_->setEditable(false);
                ports_->setMaxVisibleItems(kVisiblePortEntries);
                // The list's height is that of the opened list; the closed box
                // is as high as the buttons beside it.
                rect.setHeight(DuToPixelsY(14, base_));
                ports_->setItemDelegate(new PortEntryDelegate(ports_));
                widget = ports_;
                break;
            }
        }
        widget->setGeometry(rect);
        // Controls without an id are reachable neither through controls_ nor texts_. The other
        // methods look ids up with at(), which throws for an id that was not entered here.
        if (item.id) {
            widget->setObjectName(FromText(ControlName(*item.id)));
            controls_[*item.id] = widget;
            texts_[*item.id] = std::string(item.text);
        } else {
            widget->setObjectName(QStringLiteral("IDC_STATIC"));
        }
        // A key press reaches the focused child before the dialog, so the dialog's keyPressEvent
        // alone could not keep Enter from a button.
        widget->installEventFilter(this);
    }

    // The note sits on the status's second line, which the status then leaves to it.
    const QWidget* status = controls_.at(ControlId::IDC_STATUS);
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("StatusNote"));
    note_->setTextFormat(Qt::PlainText);
    // The note starts one line down and must not reach below the status. With a line height of 16
    // and a status 40 high it gets min(16, 24) = 16 pixels; with a status 24 high it gets 8.
    note_->setGeometry(status->x(), status->y() + lineHeight, status->width(),
                       std::min(lineHeight, status->height() - lineHeight));
    note_->hide();

    openFirmware_ = new QPushButton(FromText(kOpenFirmwareText), this);
    openFirmware_->setObjectName(FromText(kOpenFirmwareName));
    openFirmware_->setAutoDefault(false);
    openFirmware_->setGeometry(PixelRect(kOpenFirmwareRect, base_));
    openFirmware_->installEventFilter(this);
    connect(openFirmware_, &QPushButton::clicked, this, &QtDialogView::chooseFirmwareFile);

    // activated is emitted for a choice by the user, not for setCurrentIndex, so selectPort does
    // not report itself as portChosen.
    connect(ports_, &QComboBox::activated, this, [this] { emit portChosen(); });
    // currentIndexChanged also follows changes made by the program, which keeps the closed box's
    // tooltip in step with selectPort and resetPorts. An index of -1 clears it.
    connect(ports_, &QComboBox::currentIndexChanged, this, [this](int index) {
        ports_->setToolTip(index >= 0 ? ports_->itemData(index, kPortNameRole).toString()
                                      : QString());
    });

    // The cast is unchecked: it relies on the table declaring these four ids as push buttons.
    auto button = [this](ControlId id) { return static_cast<QPushButton*>(controls_.at(id)); };
    connect(button(ControlId::IDC_VERSION), &QPushButton::clicked, this,
            &QtDialogView::versionClicked);
    connect(button(ControlId::IDC_START), &QPushButton::clicked, this, &QtDialogView::startClicked);
    connect(button(ControlId::IDC_CANCEL), &QPushButton::clicked, this,
            &QtDialogView::cancelClicked);
    connect(button(ControlId::IDC_REPAIR), &QPushButton::clicked, this,
            &QtDialogView::repairClicked);
}

void QtDialogView::buildSystemMenu() {
    systemMenu_ = new QMenu(this);
    systemMenu_->setObjectName(QStringLiteral("SystemMenu"));
    // Every item goes to the dialog as a system command; what it does not
    // take comes back to RunSystemCommand.
    systemMenu_->addAction(tr("Mi&nimize"), this,
                           [this] { emit systemCommand(kSystemCommandMinimize); });
    systemMenu_->addAction(tr("&Close"), this, [this] { emit systemCommand(kSystemCommandClose); });
    systemMenu_->addSeparator();
    QAction* about = systemMenu_->addAction(FromText(kAboutItemText));
    about->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
    connect(about, &QAction::triggered, this, [this] { emit systemCommand(kAboutCommandId); });
}

void QtDialogView::RunSystemCommand(unsigned commandId) {
    if (commandId == kSystemCommandMinimize) {
        showMinimized();
    } else if (commandId == kSystemCommandClose) {
        // close() ends up in closeEvent, so this asks the logic through closeRequested and does
        // not close the window by itself.
        close();
    }
}

void QtDialogView::setTitle(const std::string& title) {
    setWindowTitle(FromText(title));
}

void QtDialogView::setText(ControlId id, const std::string& text) {
    // The text is stored before anything is shown, because showLabelText reads it from here, and
    // text() must return it unaltered while the widget may show a shortened form.
    texts_[id] = text;
    QWidget* widget = controls_.at(id);
    if (id == ControlId::IDC_STATUS || id == ControlId::IDC_MESSAGE) {
        showLabelText(id);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(DisplayText(text));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(DisplayText(text));
    }
    // A drop-down list and a progress bar show no window text.
}

void QtDialogView::showLabelText(ControlId id) {
    auto* label = static_cast<QLabel*>(controls_.at(id));
    const QFontMetrics metrics(label->font());
    // The number of whole lines the label can hold, at least one: a height of 40 with a line
    // spacing of 16 gives 2. A visible note takes one of them from the status, leaving 1.
    std::size_t room =
        static_cast<std::size_t>(std::max(1, label->height() / metrics.lineSpacing()));
    // isHidden tells whether the note itself was hidden. isVisible would also be false while the
    // window is not yet on screen, and the status would then claim the note's line.
    if (id == ControlId::IDC_STATUS && !note_->isHidden() && room > 1) --room;
    const std::vector<std::string> lines = DisplayLines(texts_[id]);
    const std::vector<std::string> fitted = FitLines(lines, room);
    // Text can be lost in two ways, by lines dropped here or by a line cut to the label's width
    // below. Either one puts the whole text into the tooltip.
    bool shortened = fitted.size() < lines.size();
    QStringList shown;
    for (const std::string& line : fitted) {
        const QString whole = FromText(line);
        const QString elided = metrics.elidedText(whole, Qt::ElideRight, label->width());
        shortened = shortened || elided != whole;
        shown << elided;
    }
    label->setText(shown.join(QLatin1Char('\n')));
    QStringList all;
    for (const std::string& line : lines) all << FromText(line);
    label->setToolTip(shortened ? all.join(QLatin1Char('\n')) : QString());
}

void QtDialogView::setStatusNote(const std::string& note) {
    const QString whole = FromText(note);
    const QString elided =
        QFontMetrics(note_->font()).elidedText(whole, Qt::ElideRight, note_->width());
    note_->setText(elided);
    note_->setToolTip(elided != whole ? whole : QString());
    note_->setVisible(!note.empty());
    // Showing or hiding the note changes how many lines the status may use, so the status is
    // fitted again once the note's visibility is settled.
    showLabelText(ControlId::IDC_STATUS);
}

void QtDialogView::setEnabled(ControlId id, bool enabled) {
    controls_.at(id)->setEnabled(enabled);
    // Cancel is disabled exactly while a write runs (from Start until the
    // write's report): then no other image may take the place of the one
    // being written.
    if (id == ControlId::IDC_CANCEL) openFirmware_->setEnabled(enabled);
}

void QtDialogView::chooseFirmwareFile() {
    QFileDialog dialog(this, tr("Open firmware"), firmwareFolder_, FromText(kFirmwareFileFilters));
    dialog.setObjectName(QStringLiteral("OpenFirmwareDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // exec() runs its own event loop, so signals and DialogView calls can still arrive while the
    // file dialog is open.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // A write may have begun while the dialog was open.
    if (!openFirmware_->isEnabled()) return;
    takeFirmwareFile(dialog.selectedFiles().constFirst());
}

// Both drag handlers use this test. It runs again at the drop because the button may have been
// disabled since the drag entered the window.
QString QtDialogView::droppableFile(const QMimeData* data) const {
    if (!openFirmware_->isEnabled() || !data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    // One firmware at a time: several files leave the choice to the user.
    if (urls.size() != 1 || !urls.constFirst().isLocalFile()) return {};
    return urls.constFirst().toLocalFile();
}

void QtDialogView::takeFirmwareFile(const QString& path) {
    // The folder is remembered before the signal goes out, whatever the receiver makes of the
    // file.
    firmwareFolder_ = QFileInfo(path).absolutePath();
    emit firmwareChosen(path);
}

void QtDialogView::dragEnterEvent(QDragEnterEvent* event) {
    if (droppableFile(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void QtDialogView::dropEvent(QDropEvent* event) {
    const QString path = droppableFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    takeFirmwareFile(path);
}

bool QtDialogView::isEnabled(ControlId id) const {
    // Asks about the control relative to this window, so a dialog that is itself disabled does not
    // make its controls count as disabled.
    return controls_.at(id)->isEnabledTo(this);
}

void QtDialogView::hide(ControlId id) {
    controls_.at(id)->hide();
}

void QtDialogView::show(ControlId id) {
    controls_.at(id)->show();
}

void QtDialogView::setProgressRange(int max) {
    // A maximum of 70000 becomes 65535 and a negative one becomes 0.
    progress_->setRange(0, std::clamp(max, 0, kProgressMaxLimit));
}

void QtDialogView::setProgressPos(int pos) {
    // A progress bar clamps a position outside its range; QProgressBar would ignore it.
    progress_->setValue(std::clamp(pos, progress_->minimum(), progress_->maximum()));
}

void QtDialogView::setProgressNote(const ProgressNote& note) {
    // Qt replaces %p with the percentage whenever the value changes, so a new note exchanges just
    // the words after it.
    progress_->setFormat(QStringLiteral("%p%") + FromText(BarSuffix(note)));
}

void QtDialogView::messageBox(const std::string& text, BoxIcon icon, const std::string& caption) {
    runBox(text, icon, caption, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtDialogView::askYesNo(const std::string& text, BoxIcon icon, const std::string& caption) {
    // Any result other than Yes counts as no.
    return runBox(text, icon, caption, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// Shared by messageBox and askYesNo. The call blocks until the box is answered, while events
// continue to be handled. An empty caption falls back to the window's title.
int QtDialogView::runBox(const std::string& text, BoxIcon icon, const std::string& caption,
                         int buttons, int defaultButton) {
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    if (icon == BoxIcon::Error) shown = QMessageBox::Critical;
    if (icon == BoxIcon::Information) shown = QMessageBox::Information;
    const QString title = caption.empty() ? windowTitle() : FromText(caption);
    // Before the window is shown there is nothing for the box to sit on, so it opens without a
    // parent.
    QMessageBox box(shown, title, FromText(text), QMessageBox::StandardButtons(buttons),
                    isVisible() ? this : nullptr);
    box.setDefaultButton(static_cast<QMessageBox::StandardButton>(defaultButton));
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    // A box narrower than its caption gets the caption cut by the title bar.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int captionWidth = QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarReserve;
    // QMessageBox works out its own size when shown, so a minimum width set from outside would not
    // last. An empty item in an extra row across all columns makes the layout itself demand the
    // caption's width. If the layout is no grid, the box keeps its usual width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

void QtDialogView::resetPorts() {
    // Both lists are emptied together because an index into the box must name the same port in
    // entries_.
    ports_->clear();
    entries_.clear();
}

void QtDialogView::addPort(const std::string& entry, const std::string& name) {
    // Read before the entry is added, since adding to an empty box changes the current index. An
    // existing selection is left alone.
    const bool noneSelected = ports_->currentIndex() < 0;
    entries_.push_back(entry);
    ports_->addItem(FromText(entry));
    const int index = ports_->count() - 1;
    const QString shownName = FromText(name);
    ports_->setItemData(index, shownName, kPortNameRole);
    ports_->setItemData(index, shownName, Qt::ToolTipRole);
    // The opened list is as wide as its widest line, not as the closed box.
    const QFontMetrics metrics(ports_->font());
    const QString line = FromText(entry) + QLatin1String(kPortNameGap) + shownName;
    const int wanted = metrics.horizontalAdvance(line) + kPopupMargin;
    // The width only grows as entries are added; resetPorts does not bring it back.
    if (wanted > ports_->view()->minimumWidth()) ports_->view()->setMinimumWidth(wanted);
    // Adding to a drop-down list selects nothing; a QComboBox would select the first entry.
    if (noneSelected) ports_->setCurrentIndex(-1);
}

int QtDialogView::portCount() const {
    return ports_->count();
}

void QtDialogView::selectPort(int index) {
    // An index outside the list clears the selection.
    ports_->setCurrentIndex(index >= 0 && index < ports_->count() ? index : -1);
}

int QtDialogView::selectedPort() const {
    return ports_->currentIndex();
}

std::string QtDialogView::portText(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return {};
    // Taken from entries_ and not from the box, so the caller gets the bytes that were added,
    // without a round trip through QString.
    return entries_[static_cast<std::size_t>(index)];
}

void QtDialogView::endDialog(int exitCode) {
    // The first call decides the exit code; later calls change nothing.
    if (ended_) return;
    // The flags and the code are set before done(), which hides the window and ends the loop run()
    // waits in. A close event arriving during done() is then accepted by closeEvent.
    ended_ = true;
    exitCode_ = exitCode;
    ending_ = true;
    QDialog::done(exitCode);
    ending_ = false;
}

int QtDialogView::run() {
    // Initialisation may already have ended the dialog; exec() would then show a window that
    // nobody ends. The result comes from exitCode_, not from exec().
    if (ended_) return exitCode_;
    exec();
    return exitCode_;
}

void QtDialogView::bringToFront() {
    if (isVisible()) {
        if (isMinimized()) showNormal();
        raise();
        activateWindow();
    }
    // While run() is executing, the active modal widget can be this dialog itself, which has been
    // handled above. Another one is raised last so that it stays in front of the window.
    QWidget* box = QApplication::activeModalWidget();
    if (box && box != this) {
        box->raise();
        box->activateWindow();
    }
}

std::string QtDialogView::text(ControlId id) const {
    // An id that never had a text gives an empty string here, while control() throws for an
    // unknown id.
    const auto found = texts_.find(id);
    return found == texts_.end() ? std::string() : found->second;
}

QWidget* QtDialogView::control(ControlId id) const {
    return controls_.at(id);
}

void QtDialogView::keyPressEvent(QKeyEvent* event) {
    // QDialog's own handler would reject on Escape and click the default button on Enter, so these
    // keys must not reach it.
    if (IsDialogKey(event)) {
        event->accept();  // neither closes the dialog nor presses the default button
        return;
    }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::AltModifier) {
        // Opens at the top left corner of the window's content, converted to screen coordinates as
        // popup() expects.
        systemMenu_->popup(mapToGlobal(QPoint(0, 0)));
        return;
    }
    QDialog::keyPressEvent(event);
}

bool QtDialogView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && IsDialogKey(static_cast<QKeyEvent*>(event))) {
        // Returning true ends the event here, so the control never sees the key.
        return true;  // not even a focused button reacts
    }
    return QDialog::eventFilter(watched, event);
}

void QtDialogView::closeEvent(QCloseEvent* event) {
    // endDialog has already decided, so the window may close without asking again.
    if (ending_ || ended_) {
        event->accept();
        return;
    }
    // Only the logic ends the dialog (it ignores the request while writing).
    event->ignore();
    emit closeRequested();
}

void QtDialogView::contextMenuEvent(QContextMenuEvent* event) {
    systemMenu_->popup(event->globalPos());
}

}  // namespace pellion
