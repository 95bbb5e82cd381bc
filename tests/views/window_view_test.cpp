// The window on its own: what the user sees before the logic does anything,
// and the Windows habits the dialog keeps (keys, closing, the port list).
#include "views/qt_dialog_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "window_box_clicker.h"

namespace pellion {
namespace {

// Drives a real QtDialogView in both directions: calls on the view stand for the logic, and
// synthetic keys, clicks and drops stand for the user. Results are read back from the view's
// getters, from child widgets looked up by object name, and from signal spies that count what the
// view reports. Each test gets a newly built view, so ports, texts or an ended dialog cannot leak
// from one test to the next. Tests that depend on focus or on isVisible() must show the window
// first, because a child of an unshown window counts as invisible.
class WindowView : public ::testing::Test {
  protected:
    // A missing widget, or one of another class than T, records a failure but does not stop the
    // test: the caller still gets null. Code that dereferences the result at once therefore
    // crashes after the failure message, unless it checks first as the text table's loop does.
    template <typename T>
    T* find(const char* name) {
        T* widget = view.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QtDialogView view;
};

TEST_F(WindowView, ShowsTheInitialTexts) {
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"IDC_CANCEL", "&Cancel"},
        {"IDC_START", "&Start"},
        {"IDC_VERSION", "&Version"},
        {"IDC_REPAIR", "&Repair"},
        {"IDC_STATUS", "Searching..."},
        {"IDC_CUR_VERSION", "Current Version : **.**"},
        {"IDC_UPD_VERSION", "Update Version : **.**"},
        {"IDC_MESSAGE", ""},
        {"IDC_STATIC", "Pellion"},
    };
    // The lookup asks for a plain QWidget because the table mixes labels and buttons. A widget
    // that is neither would leave the shown text empty and so fail against every entry but
    // IDC_MESSAGE.
    for (const auto& [name, text] : texts) {
        QWidget* widget = find<QWidget>(name);
        if (!widget) continue;
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
        if (auto* button = qobject_cast<QPushButton*>(widget)) shown = button->text();
        EXPECT_EQ(shown.toStdString(), text) << name;
    }
    EXPECT_TRUE(find<QPushButton>("IDC_START")->isDefault());
    EXPECT_EQ(find<QProgressBar>("IDC_PROGRESS")->maximum(), 100);
    // Index -1 is the combo box's "nothing selected", so the user starts without a preselected
    // port.
    EXPECT_EQ(find<QComboBox>("IDC_PORT")->currentIndex(), -1);
}

TEST_F(WindowView, KeepsTheDialogsProportions) {
    // 303 x 102 dialog units at the font's base units, every control inside
    // it and none on top of another (but the message line, which the
    // two-line status overlaps by one unit in the dialog's own design).
    const DialogBaseUnits base = view.baseUnits();
    ASSERT_GT(base.x, 0);
    ASSERT_GT(base.y, 0);
    // Adding half the divisor before the integer division rounds to the nearest pixel. With base
    // units 7 x 16 the width is (2121 + 2) / 4 = 530 and the height (1632 + 4) / 8 = 204.
    EXPECT_EQ(view.width(), (303 * base.x + 2) / 4);
    EXPECT_EQ(view.height(), (102 * base.y + 4) / 8);
    // The controls keep the resource's places.
    for (const ControlTemplate& item : kMainDialogControls) {
        // The id is optional, so its presence must be tested before it is dereferenced.
        if (!item.id || *item.id == ControlId::IDC_PORT) continue;  // the closed list's height
        const DialogRect px = ToPixels(item.rect, base);
        const QWidget* w = view.control(*item.id);
        EXPECT_EQ(w->geometry(), QRect(px.x, px.y, px.width, px.height))
            << w->objectName().toStdString();
    }
    // Direct children only: a combo box has inner widgets of its own, which would otherwise turn
    // up in the search.
    const QList<QWidget*> children =
        view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The loop below meets each pair in both orders; sorting the two names lets one string
    // describe the exception for either.
    auto pairName = [](QWidget* a, QWidget* b) {
        QStringList names{a->objectName(), b->objectName()};
        names.sort();
        return names.join('+').toStdString();
    };
    std::vector<QWidget*> controls;
    // The name prefix picks out the resource's controls; widgets the view adds beyond them, such
    // as the firmware button, have other names and stay out of the count.
    for (QWidget* w : children)
        if (w->objectName().startsWith("IDC_")) controls.push_back(w);
    // Nine controls from the text table plus the progress bar and the port list. Without this
    // stop, an empty list would let the overlap checks pass without comparing anything.
    ASSERT_EQ(controls.size(), 11u);
    for (QWidget* a : controls) {
        EXPECT_TRUE(view.rect().contains(a->geometry())) << a->objectName().toStdString();
        for (QWidget* b : controls) {
            if (a == b || pairName(a, b) == "IDC_MESSAGE+IDC_STATUS") continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
        }
    }
}

TEST(DialogUnits, ScaleByTheFontsBaseUnits) {
    struct Case {
        DialogBaseUnits base;
        DialogRect du;
        DialogRect px;
    };
    // Horizontal values are scaled by base.x / 4 and vertical ones by base.y / 8. In the first
    // case x is 244 * 6 / 4 = 366, y is 67 * 13 / 8 = 108.875, hence 109, and the height 14 * 13 /
    // 8 = 22.75, hence 23.
    const std::vector<Case> cases = {
        {{6, 13}, {244, 67, 52, 14}, {366, 109, 78, 23}},  // 8 pt on Windows: rounding half up
        {{7, 16}, {303, 102, 303, 102}, {530, 204, 530, 204}},
        {{8, 16}, {0, 0, 1, 1}, {0, 0, 2, 2}},
    };
    for (const Case& c : cases) {
        const DialogRect px = ToPixels(c.du, c.base);
        EXPECT_EQ(px, c.px) << "base " << c.base.x << "x" << c.base.y << ": got " << px.x << ","
                            << px.y << " " << px.width << "x" << px.height;
    }
    EXPECT_EQ(AverageCharWidth(364), 7);  // 52 letters, 364 px
    // This value tells rounding from truncation: plain integer division of 338 by 52 would give 6.
    EXPECT_EQ(AverageCharWidth(338), 7);  // 6.5 rounds up
}

// Enter usually presses a Qt dialog's default button and Escape usually dismisses the dialog. Here
// neither may happen, even though Start is marked as the default.
TEST_F(WindowView, EnterAndEscapeDoNothing) {
    QSignalSpy started(&view, &QtDialogView::startClicked);
    QSignalSpy closing(&view, &QtDialogView::closeRequested);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* start = find<QPushButton>("IDC_START");
    auto* cancel = find<QPushButton>("IDC_CANCEL");
    // The keys go to the window and to each button in turn, since a focused button may handle
    // Enter itself instead of leaving it to the window.
    for (QWidget* target : std::vector<QWidget*>{&view, start, cancel}) {
        if (target != &view) target->setFocus();
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, static_cast<Qt::Key>(key));
    }
    // Lets anything the keys queued run before the counts are read, so that a late signal cannot
    // slip past the zero checks.
    QApplication::processEvents();
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(closing.count(), 0);
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(view.ended());
    // The buttons themselves still work.
    QTest::mouseClick(start, Qt::LeftButton);
    // Shows that the spy and the button are connected; otherwise the zero counts above would prove
    // nothing.
    EXPECT_EQ(started.count(), 1);
}

TEST_F(WindowView, ClosingAsksTheLogicAndOnlyEndDialogEnds) {
    QSignalSpy closing(&view, &QtDialogView::closeRequested);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // close() returns false when the close event is refused. The request has become a signal, and
    // the window stays up until the logic decides.
    EXPECT_FALSE(view.close());
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(view.isVisible());

    QMenu* menu = view.systemMenu();
    QSignalSpy commands(&view, &QtDialogView::systemCommand);
    // Stays null if no menu entry has this text, and the assertion then ends the test before the
    // pointer is used.
    QAction* about = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "&About Pellion...") about = action;
    ASSERT_NE(about, nullptr);
    about->trigger();
    ASSERT_EQ(commands.count(), 1);
    // The signal's first argument is the command number, by which the logic tells the menu entries
    // apart.
    EXPECT_EQ(commands.at(0).at(0).toUInt(), 0x10u);
    EXPECT_TRUE(view.isVisible());

    // The menu's own items go to the logic as well, and come back to
    // RunSystemCommand only when it leaves them to the window.
    for (QAction* action : menu->actions())
        if (action->text() == "&Close") action->trigger();
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(commands.at(1).at(0).toUInt(), kSystemCommandClose);
    // Still one: choosing Close in the menu raises only systemCommand. The close request follows
    // when RunSystemCommand is called with that command, and even then the window remains visible.
    EXPECT_EQ(closing.count(), 1);
    view.RunSystemCommand(kSystemCommandClose);
    EXPECT_EQ(closing.count(), 2);
    EXPECT_TRUE(view.isVisible());

    // The dialog is ended before run() was ever entered. The code must be stored, so that a later
    // run() returns 2 instead of waiting for an end that has already happened; the first code also
    // wins over the later 0.
    view.endDialog(2);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.run(), 2);  // ended before: returns at once
    view.endDialog(0);         // a second end changes nothing
    EXPECT_EQ(view.exitCode(), 2);
}

TEST_F(WindowView, RunReturnsTheCodeOfEndDialog) {
    // run() blocks, so the end has to be queued beforehand. A zero timer fires once the event loop
    // inside run() is turning; calling endDialog directly here would test the case of a dialog
    // ended early instead.
    QTimer::singleShot(0, &view, [this] { view.endDialog(0); });
    EXPECT_EQ(view.run(), 0);
}

TEST_F(WindowView, PortListSelectsOnlyWhatTheLogicSelects) {
    auto* combo = find<QComboBox>("IDC_PORT");
    view.addPort("COM3", "");
    view.addPort("COM1", "");
    EXPECT_EQ(view.portCount(), 2);
    // A plain QComboBox selects the first item added to an empty list; the view has to undo or
    // prevent that, or a port would look chosen without anyone choosing it.
    EXPECT_EQ(view.selectedPort(), -1);
    view.selectPort(1);
    view.addPort("COM9", "");
    EXPECT_EQ(view.selectedPort(), 1);
    EXPECT_EQ(combo->currentText().toStdString(), "COM1");
    // An index past the end clears the selection; it does not leave the earlier port 1 in place.
    view.selectPort(7);
    EXPECT_EQ(view.selectedPort(), -1);
    // Entries come back byte for byte, whatever their encoding.
    const std::string odd = "COM4 : Caf\xe9 (COM4)";
    // The single byte 0xE9 followed by a blank is not valid UTF-8, so an entry kept only as text
    // decoded from UTF-8 would come back changed. It is the fourth entry, index 3; index 4 is past
    // the end and reads as empty.
    view.addPort(odd, "");
    EXPECT_EQ(view.portText(3), odd);
    EXPECT_EQ(view.portText(4), "");
    view.resetPorts();
    EXPECT_EQ(view.portCount(), 0);
    EXPECT_EQ(view.selectedPort(), -1);
}

TEST_F(WindowView, ControlsFollowTheLogic) {
    auto* progress = find<QProgressBar>("IDC_PROGRESS");
    view.setProgressRange(16384);
    // QProgressBar::setValue ignores values outside its range, which would leave the bar where it
    // was. The view has to clamp first: 20000 becomes 16384, and -5 becomes 0.
    view.setProgressPos(20000);
    EXPECT_EQ(progress->value(), 16384);  // beyond the range: the end, not ignored
    view.setProgressPos(-5);
    EXPECT_EQ(progress->value(), 0);

    const std::string instruction =
        "If you want to update the radio firmware, \r\nplease click the \"Start\" button.";
    view.setText(ControlId::IDC_STATUS, instruction);
    // The view returns the text exactly as given, CR included, while the label gets a bare line
    // feed. Reading the label back would therefore not give the logic its own string.
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), instruction);
    EXPECT_EQ(find<QLabel>("IDC_STATUS")->text().toStdString(),
              "If you want to update the radio firmware, \nplease click the \"Start\" button.");

    view.setEnabled(ControlId::IDC_START, false);
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_START));
    EXPECT_FALSE(find<QPushButton>("IDC_START")->isEnabled());
    view.hide(ControlId::IDC_REPAIR);
    // isHidden() reports an explicit hide. isVisible() would be false here in any case, as the
    // window is not shown in this test.
    EXPECT_TRUE(find<QPushButton>("IDC_REPAIR")->isHidden());
    view.setTitle("Firmware Update for TRB-42K_BASEREWORK");
    EXPECT_EQ(view.windowTitle().toStdString(), "Firmware Update for TRB-42K_BASEREWORK");
}

TEST_F(WindowView, LongStatusIsShortenedWithTheWholeTextInItsTooltip) {
    auto* status = find<QLabel>("IDC_STATUS");
    // Measured in the label's own font, so that the width check below matches what the label can
    // draw.
    const QFontMetrics metrics(status->font());
    const std::string cancel =
        "Command Canceled. (#CFLWR\t000100\t80\t" + std::string(256, 'A') + "\t00\r\n)";
    // The quoted frame holds tabs and a CR LF. On display each tab becomes one blank and the CR LF
    // pair becomes a single blank too, which is why the tooltip ends in "00 )".
    view.setText(ControlId::IDC_STATUS, cancel);
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), cancel) << "the text itself is kept";
    const QString shown = status->text();
    EXPECT_FALSE(shown.contains('\n')) << "a quoted frame keeps to one line";
    EXPECT_FALSE(shown.contains('\t'));
    EXPECT_TRUE(shown.startsWith("Command Canceled. (#CFLWR 000100 80 AAAA"));
    // 0x2026 is the ellipsis character, the sign that text was cut off at the end.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), status->width());
    EXPECT_EQ(status->toolTip().toStdString(),
              "Command Canceled. (#CFLWR 000100 80 " + std::string(256, 'A') + " 00 )");

    // A text that fits keeps its two lines and needs no tooltip.
    view.setText(
        ControlId::IDC_STATUS,
        "If you want to update the radio firmware, \r\nplease click the \"Start\" button.");
    EXPECT_EQ(status->text().count('\n'), 1);
    EXPECT_TRUE(status->toolTip().isEmpty());

    // The message line holds one line.
    auto* message = find<QLabel>("IDC_MESSAGE");
    // Position 19 is just past "Command Canceled. (", so the piece starts at "#CFLWR". Only 279
    // characters remain, so the rest is taken whole, including the CR LF that must not break the
    // message line.
    view.setText(ControlId::IDC_MESSAGE, "Send [" + cancel.substr(19, 280) + "]");
    EXPECT_FALSE(message->text().contains('\n'));
    EXPECT_LE(message->fontMetrics().horizontalAdvance(message->text()), message->width());
    EXPECT_FALSE(message->toolTip().isEmpty());
}

TEST_F(WindowView, NoteTakesTheStatusSecondLine) {
    auto* status = find<QLabel>("IDC_STATUS");
    QLabel* note = view.statusNote();
    view.show();
    view.setText(
        ControlId::IDC_STATUS,
        "If you want to update the radio firmware, \r\nplease click the \"Start\" button.");
    // The window is already shown, so false here means that the note itself is hidden while it is
    // empty.
    EXPECT_FALSE(note->isVisible());
    view.setStatusNote("Update failed: the radio must be written again before use.");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(),
              "Update failed: the radio must be written again before use.");
    EXPECT_FALSE(status->text().contains('\n')) << "the status keeps to its first line";
    // With the second line given up to the note, the full status can still be read in the tooltip.
    EXPECT_FALSE(status->toolTip().isEmpty());
    // The note must start below the status's first line, with one pixel of tolerance, and must end
    // within the status label's own area.
    EXPECT_GE(note->y(), status->y() + status->fontMetrics().height() - 1);
    EXPECT_LE(note->geometry().bottom(), status->geometry().bottom());
    // Clearing the note brings back the two-line status without a new setText, so the view has to
    // keep the full text and lay it out again.
    view.setStatusNote("");
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(status->text().count('\n'), 1);
}

TEST_F(WindowView, BarShowsItsPercentageAndWhatTheNoteAdds) {
    auto* progress = find<QProgressBar>("IDC_PROGRESS");
    EXPECT_TRUE(progress->isTextVisible());
    view.setProgressRange(200);
    view.setProgressPos(84);
    // 84 of 200 is 42 percent.
    EXPECT_EQ(progress->text(), "42%");
    // Designated initializers must follow the order in which the fields are declared. 187 seconds
    // are 3 * 60 + 7, shown as 3:07.
    view.setProgressNote(
        {.percent = 42, .bytesTotal = 23040, .timeLeft = std::chrono::seconds(187)});
    EXPECT_EQ(progress->text(), QString("42% \u00b7 3:07 left"));
    view.setProgressNote(
        {.percent = 42, .bytesTotal = 23040, .send = 3, .sendsAllowed = 3, .command = "#CFLWR"});
    EXPECT_EQ(progress->text(), QString("42% \u00b7 #CFLWR send 3 of 3"));
    // A note with nothing but the percentage removes the earlier addition; nothing of the send
    // count is carried over.
    view.setProgressNote({.percent = 42});
    EXPECT_EQ(progress->text(), "42%");
}

TEST_F(WindowView, OpenedPortListShowsEachPortsName) {
    auto* combo = find<QComboBox>("IDC_PORT");
    const std::string name = "16550A [/dev/ttyS0] (COM1)";
    view.addPort("COM1", name);
    view.addPort("COM200", "");
    EXPECT_EQ(view.portText(0), "COM1") << "the entry the dialog reads back";
    view.selectPort(0);
    EXPECT_EQ(combo->currentText(), "COM1") << "the closed box keeps to the entry";
    EXPECT_EQ(combo->toolTip().toStdString(), name);

    // What the opened list draws for an entry: its text, and the name beside it.
    QStyleOptionViewItem option;
    option.initFrom(combo->view());
    option.font = combo->font();
    QAbstractItemDelegate* delegate = combo->view()->itemDelegate();
    // Comparing two rows cancels the margins the delegate adds to both. The first row is "COM1"
    // plus a gap and the name, the second just "COM200", so the difference must be at least the
    // name's width less that of "COM200".
    const int withName = delegate->sizeHint(option, combo->model()->index(0, 0)).width();
    const int without = delegate->sizeHint(option, combo->model()->index(1, 0)).width();
    const QFontMetrics metrics(combo->font());
    EXPECT_GE(withName - without, metrics.horizontalAdvance(QString::fromStdString(name)) -
                                      metrics.horizontalAdvance("COM200"));
    // The opened list must be wide enough for the longest row, even where the closed box is
    // narrower.
    EXPECT_GE(combo->view()->minimumWidth(),
              metrics.horizontalAdvance(QString::fromStdString("COM1   " + name)));

    // Choosing an entry is reported; setting it from the logic is not.
    QSignalSpy chosen(&view, &QtDialogView::portChosen);
    // Selects the second entry silently, which also gives the Up key below somewhere to go: from
    // index 0 it would change nothing and report nothing.
    view.selectPort(1);
    EXPECT_EQ(chosen.count(), 0);
    view.show();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(chosen.count(), 1);
}

TEST_F(WindowView, FixedSizeWithoutAMaximizeButton) {
    EXPECT_FALSE(view.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(view.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(view.minimumSize(), view.maximumSize());
}

TEST_F(WindowView, BoxCaptionIsTheWholeWindowTitle) {
    testing::BoxClicker clicker;
    std::vector<int> spare;  // box width less its caption's
    // The measurement is taken inside the callback, while the box exists, and only the number is
    // kept. The caption is measured in bold, the wider form, so that a title bar drawn in bold is
    // covered as well.
    clicker.setOnBox([&](QMessageBox* box) {
        QFont bold = box->font();
        bold.setBold(true);
        spare.push_back(box->width() - QFontMetrics(bold).horizontalAdvance(box->windowTitle()));
    });
    const std::string title = "Firmware Update for TRB-42K_BASEREWORK and its long model name";
    view.setTitle(title);
    view.show();
    // The empty caption stands for the window's title. The message is much shorter than that
    // title, so fitting the text alone would leave the box too narrow for its caption.
    view.messageBox("Complete!!", BoxIcon::Information, "");
    ASSERT_EQ(clicker.boxes().size(), 1u);
    EXPECT_EQ(clicker.boxes()[0].title, title);
    ASSERT_EQ(spare.size(), 1u);
    EXPECT_GE(spare[0], 100) << "room for the title bar's icon and buttons";
}

TEST_F(WindowView, MessageBoxesAreModalWithTheirIcon) {
    testing::BoxClicker clicker;
    view.setTitle("Title");
    view.show();
    view.messageBox(" Connection Error. Check connection, \n and retry update.", BoxIcon::Error,
                    "");
    view.messageBox("Complete!!", BoxIcon::Information, "Pellion");
    view.messageBox("Com port open error.", BoxIcon::None, "");
    ASSERT_EQ(clicker.boxes().size(), 3u);
    EXPECT_EQ(clicker.boxes()[0].text, " Connection Error. Check connection, \n and retry update.");
    EXPECT_EQ(clicker.boxes()[0].icon, QMessageBox::Critical);
    // The first box has an empty caption and takes the window's title; the second names its own,
    // which replaces it.
    EXPECT_EQ(clicker.boxes()[0].title, "Title");
    EXPECT_EQ(clicker.boxes()[1].icon, QMessageBox::Information);
    EXPECT_EQ(clicker.boxes()[1].title, "Pellion");
    EXPECT_EQ(clicker.boxes()[2].icon, QMessageBox::NoIcon);
}

// "Open firmware..." sits clear of every control of the dialog, and it and a
// dropped file are offered only while Cancel is (that is, while no write runs).
TEST_F(WindowView, OpenFirmwareAndDropsOnlyWhileNoWriteRuns) {
    QPushButton* open = view.openFirmwareButton();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text().toStdString(), "&Open firmware...");
    EXPECT_TRUE(view.rect().contains(open->geometry()));
    // The button is not one of the IDC_ widgets, so it is not compared with itself here.
    for (QWidget* w : view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->objectName().startsWith("IDC_")) {
            EXPECT_FALSE(open->geometry().intersects(w->geometry()))
                << w->objectName().toStdString();
        }
    }
    EXPECT_TRUE(view.acceptDrops());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QSignalSpy chosen(&view, &QtDialogView::firmwareChosen);
    const QString file = QStringLiteral("/some/where/radio.s3");
    struct Case {
        const char* what;
        std::vector<const char*> urls;  // none: a drag that carries no file
        bool writing;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"one local file", {"file:///some/where/radio.s3"}, false, true},
        {"during a write", {"file:///some/where/radio.s3"}, true, false},
        {"two files", {"file:///a.s3", "file:///b.s3"}, false, false},
        {"not a local file", {"https://example.com/radio.s3"}, false, false},
        {"no file at all", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cancel's enabled state is the only sign of a running write the view gets here; the
        // firmware button and the drop handling must both follow it.
        view.setEnabled(ControlId::IDC_CANCEL, !c.writing);
        EXPECT_EQ(open->isEnabled(), !c.writing);
        QMimeData data;
        QList<QUrl> items;
        for (const char* url : c.urls) items << QUrl(QString::fromUtf8(url));
        // Left unset for the last case, so that the drag has no URL data at all and not merely an
        // empty list.
        if (!items.isEmpty()) data.setUrls(items);
        const QPointF at(view.width() / 2.0, view.height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the accepted flag can be read on the next line. The event
        // keeps only a pointer to the data, which must outlive it.
        QApplication::sendEvent(&view, &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        // The drop is sent even when the drag was refused, so the drop handler has to make the
        // same checks itself and cannot rely on the earlier refusal.
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        const int before = chosen.count();
        QApplication::sendEvent(&view, &drop);
        EXPECT_EQ(drop.isAccepted(), c.taken);
        // Stops the test on a wrong count, so that last() is not called on an empty list.
        ASSERT_EQ(chosen.count(), before + (c.taken ? 1 : 0));
        if (c.taken) {
            EXPECT_EQ(chosen.last().at(0).toString(), file);
        }
    }
    // The folder comes from the one accepted file; the refused drops that followed, two of them
    // with files in the root folder, left it unchanged.
    EXPECT_EQ(view.firmwareFolder(), QStringLiteral("/some/where"));
}

}  // namespace
}  // namespace pellion
