// The product's window driven as a user drives it: real widgets on the
// offscreen platform, clicks and keys, the dialog's logic behind them and the
// simulated radio on a pseudo-terminal. Only the time-outs and pauses are
// shortened, through the dialog's timing.
//
// With PELLION_SCREENSHOT_DIR set, the states along the way are saved there
// as PNG files (scripts/screenshots.sh makes docs/screenshots this way, on a
// real X server with a window manager, so that the title bars show).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/dialog_wiring.h"
#include "block/config_block.h"
#include "block/config_defaults.h"
#include "block/text_slot.h"
#include "dialog/pellion_dlg.h"
#include "dialog/port_list.h"
#include "dialog/window_instructions.h"
#include "image/srecord_import.h"
#include "procedures/write_procedure.h"
#include "serial/posix_line_port.h"
#include "support/dialog_harness.h"
#include "views/qt_dialog_view.h"
#include "window_box_clicker.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;
using test::Record;
using test::SpinUntil;

constexpr int kSimPort = 200;
constexpr const char* kInstruction =
    "If you want to update the radio firmware, \r\nplease click the \"Start\" button.";

// On a real X server the screen itself, frames and title bars included;
// offscreen the widgets alone.
bool OnRealScreen() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QPixmap ScreenArea(const QRect& area) {
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                        area.height());
}

void Snap(QWidget& window, const char* name, QWidget* box = nullptr) {
    const char* dir = std::getenv("PELLION_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    if (OnRealScreen()) {
        test::Spin(300ms);  // the window manager frames and places new windows
        QRect area = window.frameGeometry();
        if (box) area = area.united(box->frameGeometry());
        ScreenArea(area).save(QString::fromUtf8(dir) + "/" + name + ".png");
        return;
    }
    QPixmap shot = window.grab();
    if (box) {
        // The box over the window's centre, as a window manager places it.
        const QPixmap boxShot = box->grab();
        QPixmap both(shot.size().expandedTo(boxShot.size()));
        both.fill(Qt::gray);
        QPainter painter(&both);
        painter.drawPixmap(0, 0, shot);
        painter.fillRect(both.rect(), QColor(0, 0, 0, 60));
        painter.drawPixmap((both.width() - boxShot.width()) / 2,
                           (both.height() - boxShot.height()) / 2, boxShot);
        painter.end();
        shot = both;
    }
    shot.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

class WindowDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        RestoreConfigBlockDefaults();
        SetLogLevel('0');  // no log: the test checks what the user sees
        // A copy carries an image; without one the window never reaches Ready.
        LoadImage(128);
    }
    void TearDown() override {
        dlg.reset();
        sim.reset();
        RestoreConfigBlockDefaults();
    }

    void StartSim(const std::vector<std::string>& args = {}) {
        sim = std::make_unique<test::SimRadio>(ports.path(), work.path(), args);
        ASSERT_TRUE(sim->ready());
    }
    // A random image of the given size from address 0, imported into the store.
    void LoadImage(std::size_t bytes) {
        std::mt19937 random(7);
        image.resize(bytes);
        for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
        ASSERT_EQ(ImportSRecords(test::WriteSRecordFile(work.path(), {Record{0, image}})), 1);
    }
    void CreateDialog() {
        dlg = std::make_unique<CPellionDlg>(window, port);
        ConnectWindow(window, *dlg);
        auto& t = dlg->timing();
        t.stepPause = 0ms;
        t.busyPause = 10ms;
        t.readyDelay = 50ms;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    template <typename T>
    T* widget(ControlId id) {
        return static_cast<T*>(window.control(id));
    }
    QPushButton* button(ControlId id) { return widget<QPushButton>(id); }
    std::string label(ControlId id) { return widget<QLabel>(id)->text().toStdString(); }
    void ChooseSimPort() {
        for (int i = 0; i < window.portCount(); ++i) {
            if (PortNumberFromEntry(window.portText(i)) == kSimPort) {
                // As a user picks it: open the list and choose the entry.
                widget<QComboBox>(ControlId::IDC_PORT)->setCurrentIndex(i);
                return;
            }
        }
        FAIL() << "COM200 is not in the list";
    }
    // Serial mode, the radio's port chosen, Version clicked: until Ready.
    void ClickToReady() {
        ConfigBlock.ModeFlags[0] = '0';
        ASSERT_NO_FATAL_FAILURE(CreateDialog());
        ASSERT_TRUE(dlg->OnInitDialog());
        ASSERT_NO_FATAL_FAILURE(ChooseSimPort());
        Snap(window, "choose-port");
        QTest::mouseClick(button(ControlId::IDC_VERSION), Qt::LeftButton);
        ASSERT_TRUE(SpinUntil([&] { return button(ControlId::IDC_START)->isEnabled(); }, 30s))
            << window.text(ControlId::IDC_STATUS);
    }
    // The flash holds the image from address 0 and nothing else was programmed.
    void ExpectFlashHoldsImage() {
        const std::vector<std::uint8_t> flash = sim->Flash();
        ASSERT_GE(flash.size(), image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
        EXPECT_TRUE(std::all_of(flash.begin() + static_cast<long>(image.size()), flash.end(),
                                [](std::uint8_t b) { return b == 0xFF; }));
    }

    test::TempDir work;
    test::TempPortDir ports;
    testing::BoxClicker boxes;
    QtDialogView window;
    PosixLinePort port;  // outlives the dialog
    std::unique_ptr<test::SimRadio> sim;
    std::unique_ptr<CPellionDlg> dlg;
    std::vector<std::uint8_t> image;
};

TEST_F(WindowDialog, InitialStateInBothModes) {
    struct Case {
        const char* modeFlags;
        bool portAndVersionShown;
        bool currentVersionShown;
    };
    const std::vector<Case> cases = {
        {"0XX00000", true, true},    // serial mode
        {"1XX00000", false, true},   // USB mode
        {"0XX00100", true, false},   // serial mode, no version check
        {"1XX00100", false, false},  // USB mode, no version check
    };
    ASSERT_NO_FATAL_FAILURE(StartSim());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeFlags);
        std::copy_n(c.modeFlags, 8, ConfigBlock.ModeFlags);
        CopyToSlot(ConfigBlock.WindowTitle, "Firmware Update for TEST-1");
        QtDialogView view;
        CPellionDlg dialog(view, port);
        ASSERT_TRUE(dialog.OnInitDialog());
        auto shown = [&](ControlId id) { return !view.control(id)->isHidden(); };
        auto enabled = [&](ControlId id) { return view.control(id)->isEnabled(); };
        EXPECT_EQ(view.windowTitle().toStdString(), "Firmware Update for TEST-1");
        EXPECT_EQ(view.text(ControlId::IDC_UPD_VERSION), "Update Version : 03.01.00");
        EXPECT_EQ(view.text(ControlId::IDC_STATUS), "Searching...");
        // Serial mode waits for the user, and says for what; USB mode goes on
        // by itself.
        EXPECT_EQ(view.statusNote()->text().toStdString(),
                  c.portAndVersionShown ? kChoosePortNote : "");
        EXPECT_EQ(view.statusNote()->isHidden(), !c.portAndVersionShown);
        EXPECT_EQ(view.text(ControlId::IDC_CUR_VERSION), "Current Version : **.**");
        EXPECT_EQ(shown(ControlId::IDC_PORT), c.portAndVersionShown);
        EXPECT_EQ(shown(ControlId::IDC_VERSION), c.portAndVersionShown);
        EXPECT_EQ(shown(ControlId::IDC_CUR_VERSION), c.currentVersionShown);
        EXPECT_FALSE(shown(ControlId::IDC_REPAIR));
        EXPECT_TRUE(shown(ControlId::IDC_START));
        EXPECT_FALSE(enabled(ControlId::IDC_START));
        EXPECT_TRUE(enabled(ControlId::IDC_CANCEL));
        EXPECT_TRUE(enabled(ControlId::IDC_VERSION));
        const std::string simEntry = view.portText(view.selectedPort());
        if (c.portAndVersionShown) {
            // Serial mode preselects port 1 only; the radio is on COM200.
            EXPECT_NE(PortNumberFromEntry(simEntry), kSimPort);
        } else {
            EXPECT_EQ(simEntry, "COM200 : TRB-42K Simulated Radio (COM200)");
        }
    }
}

TEST_F(WindowDialog, VersionLeadsToReadyAndKeysDoNothing) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    ASSERT_NO_FATAL_FAILURE(ClickToReady());
    Snap(window, "version-read");
    EXPECT_EQ(window.text(ControlId::IDC_STATUS), kInstruction);
    EXPECT_TRUE(window.statusNote()->isHidden()) << "the port is chosen and Version was pressed";
    EXPECT_EQ(label(ControlId::IDC_CUR_VERSION), "Current Version : 3.00.03");
    EXPECT_FALSE(button(ControlId::IDC_VERSION)->isEnabled());
    EXPECT_FALSE(window.control(ControlId::IDC_PORT)->isEnabled());
    EXPECT_TRUE(button(ControlId::IDC_CANCEL)->isEnabled());
    EXPECT_EQ(widget<QProgressBar>(ControlId::IDC_PROGRESS)->value(), 0);
    EXPECT_TRUE(boxes.boxes().empty());

    // Enter would press the default button (Start) and Escape would cancel in
    // an ordinary dialog; here neither does anything.
    button(ControlId::IDC_START)->setFocus();
    for (QWidget* target :
         {static_cast<QWidget*>(&window), static_cast<QWidget*>(button(ControlId::IDC_START))}) {
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    test::Spin(100ms);
    EXPECT_EQ(window.text(ControlId::IDC_STATUS), kInstruction);
    EXPECT_FALSE(window.ended());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowDialog, StartWritesTheImageAndCloseIsIgnoredMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(LoadImage(96 * 1024));
    // Slow answers to the chunks keep the window in its writing state a while.
    ASSERT_NO_FATAL_FAILURE(StartSim({"--delay-on", "CFLWR=2"}));
    ASSERT_NO_FATAL_FAILURE(ClickToReady());

    bool boxShot = false;
    boxes.setOnBox([&](QMessageBox* box) {
        if (box->text() == "Complete!!" && !boxShot) {
            Snap(window, "complete", box);
            boxShot = true;
        }
    });
    QTest::mouseClick(button(ControlId::IDC_START), Qt::LeftButton);
    EXPECT_EQ(window.text(ControlId::IDC_STATUS), "Now updating...");
    EXPECT_FALSE(button(ControlId::IDC_START)->isEnabled());
    EXPECT_FALSE(button(ControlId::IDC_CANCEL)->isEnabled());

    // The title bar's close, and the window menu's, while writing: ignored.
    auto* progress = widget<QProgressBar>(ControlId::IDC_PROGRESS);
    ASSERT_TRUE(SpinUntil([&] { return progress->value() > progress->maximum() / 3; }, 60s));
    // The bar says its percentage and, a few chunks in, the time left.
    ASSERT_TRUE(SpinUntil([&] { return progress->text().endsWith(" left"); }, 60s))
        << progress->text().toStdString();
    EXPECT_TRUE(progress->text().startsWith(
        QString::number(progress->value() * 100 / progress->maximum()) + "%"))
        << progress->text().toStdString();
    Snap(window, "writing");
    EXPECT_FALSE(window.close());
    test::Spin(50ms);
    EXPECT_FALSE(window.ended());
    EXPECT_TRUE(window.isVisible());

    ASSERT_TRUE(SpinUntil([&] { return window.ended(); }, 120s))
        << window.text(ControlId::IDC_STATUS);
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().text, "Complete!!");
    EXPECT_EQ(boxes.boxes().back().icon, QMessageBox::Information);
    EXPECT_EQ(window.exitCode(), 0);
    EXPECT_FALSE(window.isVisible());
    ExpectFlashHoldsImage();
}

TEST_F(WindowDialog, FailedWriteEnablesStartAndCancelAgain) {
    ASSERT_NO_FATAL_FAILURE(LoadImage(4 * 1024));
    ASSERT_NO_FATAL_FAILURE(StartSim({"--cmder", "CFLWR:3"}));
    ASSERT_NO_FATAL_FAILURE(ClickToReady());
    QTest::mouseClick(button(ControlId::IDC_START), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return button(ControlId::IDC_START)->isEnabled(); }, 60s));
    EXPECT_TRUE(button(ControlId::IDC_CANCEL)->isEnabled());
    EXPECT_FALSE(button(ControlId::IDC_VERSION)->isEnabled());
    // The cancelled command is quoted in full: the third chunk, at 000100.
    const std::string status = window.text(ControlId::IDC_STATUS);
    EXPECT_EQ(status.rfind("Command Canceled. (#CFLWR\t000100\t80\t", 0), 0u) << status;
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(window.ended());

    // The radio was erased: the note under the status says what that means
    // first, then which chunk the radio refused (cut to the line; the
    // tooltip has all of it).
    QLabel* note = window.statusNote();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith(QString::fromUtf8(kUpdateFailedNote)))
        << note->text().toStdString();
    const QString wholeNote = note->toolTip().isEmpty() ? note->text() : note->toolTip();
    EXPECT_EQ(wholeNote.toStdString(),
              std::string(kUpdateFailedNote) + " The radio refused chunk 3 of 33 (#CMDER).");
    // The frame shows on the status's one remaining line, shortened, TABs as
    // blanks; the tooltip has all of it.
    auto* statusLabel = widget<QLabel>(ControlId::IDC_STATUS);
    const QString shown = statusLabel->text();
    EXPECT_FALSE(shown.contains('\n')) << shown.toStdString();
    EXPECT_FALSE(shown.contains('\t'));
    EXPECT_LE(statusLabel->fontMetrics().horizontalAdvance(shown), statusLabel->width());
    EXPECT_TRUE(statusLabel->toolTip().startsWith("Command Canceled. (#CFLWR 000100 80 "));
    EXPECT_TRUE(statusLabel->toolTip().endsWith(" 00 )")) << statusLabel->toolTip().toStdString();
    Snap(window, "failed-update");

    // Now the close is obeyed.
    window.close();
    ASSERT_TRUE(SpinUntil([&] { return window.ended(); }, 5s));
    EXPECT_EQ(window.exitCode(), 0);
}

// The radio refuses a chunk late in the write, after the bar has given its
// time left: the bar is back at 0 with nothing more to say, and so it
// begins the next try.
TEST_F(WindowDialog, FailedWriteResetsTheBar) {
    ASSERT_NO_FATAL_FAILURE(LoadImage(32 * 128));
    ASSERT_NO_FATAL_FAILURE(StartSim({"--cmder", "CFLWR:24"}));
    ASSERT_NO_FATAL_FAILURE(ClickToReady());
    auto* progress = widget<QProgressBar>(ControlId::IDC_PROGRESS);
    QTest::mouseClick(button(ControlId::IDC_START), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return button(ControlId::IDC_START)->isEnabled(); }, 60s));
    ASSERT_EQ(window.text(ControlId::IDC_STATUS).rfind("Command Canceled. (#CFLWR\t", 0), 0u)
        << window.text(ControlId::IDC_STATUS);
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(progress->text().toStdString(), "0%");

    // The next try starts from an empty bar too.
    QTest::mouseClick(button(ControlId::IDC_START), Qt::LeftButton);
    EXPECT_EQ(progress->text().toStdString(), "0%");
    ASSERT_TRUE(SpinUntil([&] { return window.ended(); }, 60s))
        << window.text(ControlId::IDC_STATUS);
    EXPECT_EQ(boxes.boxes().back().text, "Complete!!");
}

TEST_F(WindowDialog, ChoosingAPortAfterAFailedOpenEnablesVersion) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // A port whose device goes after the list was made: the open fails.
    const std::string device = work.path() + "/unplugged-device";
    std::ofstream(device) << "";
    ports.Link("Unplugged Adapter (COM202)", device);
    ConfigBlock.ModeFlags[0] = '0';
    ASSERT_NO_FATAL_FAILURE(CreateDialog());
    ASSERT_TRUE(dlg->OnInitDialog());
    std::remove(device.c_str());
    auto* list = widget<QComboBox>(ControlId::IDC_PORT);
    const int unplugged = list->findText("COM202");
    const int radio = list->findText("COM200");
    ASSERT_GE(unplugged, 0);
    ASSERT_GE(radio, 0);
    list->setCurrentIndex(unplugged);
    QTest::mouseClick(button(ControlId::IDC_VERSION), Qt::LeftButton);
    test::Spin(100ms);  // the open error's box, if any, is dismissed
    EXPECT_FALSE(button(ControlId::IDC_VERSION)->isEnabled());
    EXPECT_TRUE(list->isEnabled());

    // The user picks another port from the list, with the keyboard.
    list->setFocus();
    for (int step = 0; step < list->count() && list->currentIndex() != radio; ++step)
        QTest::keyClick(list, list->currentIndex() < radio ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(list->currentIndex(), radio);
    EXPECT_TRUE(button(ControlId::IDC_VERSION)->isEnabled());
    EXPECT_TRUE(window.statusNote()->text().startsWith("COM202"));
    QTest::mouseClick(button(ControlId::IDC_VERSION), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return button(ControlId::IDC_START)->isEnabled(); }, 30s))
        << window.text(ControlId::IDC_STATUS);
    // The port that failed is no longer the news.
    EXPECT_FALSE(window.statusNote()->isVisible()) << window.statusNote()->text().toStdString();
}

// A port another program holds (this test, which the dialog cannot tell
// from one): the box keeps its first line and says why after it, and the note
// under the status keeps saying it once the box is gone. In USB mode the
// connection box says it too, in place of its advice to check the cable.
TEST_F(WindowDialog, AFailedOpenSaysWhyInTheNoteAndTheBox) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    PosixLinePort other;
    ASSERT_FALSE(other.Open(ports.path() + "/TRB-42K Simulated Radio (COM200)", LineSettings{}));
    const std::string reason = "COM200 (";
    const std::string inUse = "): in use by another program\nClose that program, then try again;";

    ConfigBlock.ModeFlags[0] = '0';
    ASSERT_NO_FATAL_FAILURE(CreateDialog());
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_NO_FATAL_FAILURE(ChooseSimPort());
    QTest::mouseClick(button(ControlId::IDC_VERSION), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return !boxes.boxes().empty(); }, 10s));
    const std::string box = boxes.boxes()[0].text;
    EXPECT_TRUE(box.starts_with("Com port open error.\n" + reason)) << box;
    EXPECT_NE(box.find(inUse), std::string::npos) << box;
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::NoIcon);
    QLabel* note = window.statusNote();
    ASSERT_TRUE(SpinUntil([&] { return note->isVisible(); }, 5s));
    // Shortened to its line, all of it in the tooltip.
    const QString whole = note->toolTip().isEmpty() ? note->text() : note->toolTip();
    EXPECT_TRUE(whole.startsWith(QString::fromStdString(reason))) << whole.toStdString();
    EXPECT_TRUE(whole.contains("): in use by another program. Close that program"))
        << whole.toStdString();
    EXPECT_EQ(window.text(ControlId::IDC_STATUS), "Searching...");
    Snap(window, "port-in-use");
    window.close();
    ASSERT_TRUE(SpinUntil([&] { return window.ended(); }, 5s));

    ConfigBlock.ModeFlags[0] = '1';
    QtDialogView usbWindow;
    CPellionDlg usbDialog(usbWindow, port);
    ConnectWindow(usbWindow, usbDialog);
    ASSERT_TRUE(usbDialog.OnInitDialog());
    EXPECT_EQ(usbWindow.run(), 2);
    ASSERT_EQ(boxes.boxes().size(), 3u);
    const std::string connection = boxes.boxes()[2].text;
    EXPECT_TRUE(connection.starts_with("Connection Error.\n" + reason)) << connection;
    EXPECT_NE(connection.find(inUse), std::string::npos) << connection;
    EXPECT_EQ(connection.find("Check connection"), std::string::npos) << connection;
    EXPECT_EQ(boxes.boxes()[2].icon, QMessageBox::Critical);
}

TEST_F(WindowDialog, NoImageIsSaidAtStartAndStartStaysDisabled) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // A copy without firmware, in USB mode: it connects by itself.
    InstallImageStore(std::make_unique<StoreBuffer>());
    ConfigBlock.ModeFlags[0] = '1';
    ASSERT_NO_FATAL_FAILURE(CreateDialog());
    ASSERT_TRUE(dlg->OnInitDialog());
    QLabel* note = window.statusNote();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(), kEmptyImageText);
    // The port it chose, and why, while it connects.
    ASSERT_TRUE(SpinUntil([&] { return note->text().startsWith("USB port COM200"); }, 10s))
        << note->text().toStdString();
    // The version is read; what would be Ready says why not, and Start stays disabled.
    ASSERT_TRUE(
        SpinUntil([&] { return window.text(ControlId::IDC_STATUS) == kEmptyImageText; }, 30s));
    EXPECT_EQ(label(ControlId::IDC_CUR_VERSION), "Current Version : 3.00.03");
    EXPECT_FALSE(button(ControlId::IDC_START)->isEnabled());
    EXPECT_TRUE(button(ControlId::IDC_CANCEL)->isEnabled());
    EXPECT_TRUE(note->text().startsWith("Start the program with /f")) << note->text().toStdString();
}

// The installed package carries no image: the user opens one, or drops one
// on the window, and the window goes on to Ready with it.
TEST_F(WindowDialog, OpenFirmwareAndADroppedFileLoadAnImage) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    InstallImageStore(std::make_unique<StoreBuffer>());
    ConfigBlock.ModeFlags[0] = '1';
    ASSERT_NO_FATAL_FAILURE(CreateDialog());
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_TRUE(
        SpinUntil([&] { return window.text(ControlId::IDC_STATUS) == kEmptyImageText; }, 30s));
    QLabel* note = window.statusNote();
    EXPECT_NE(note->text().indexOf("\"Open firmware...\""), -1) << note->text().toStdString();

    const std::string folder = work.path() + "/images";
    std::filesystem::create_directory(folder);
    const std::string chosen =
        test::WriteSRecordFile(folder, {Record{0, std::vector<std::uint8_t>(256, 0x42)}});
    // The user's part in the file dialog: see what it offers, pick the file.
    QStringList filters;
    QString openedIn;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        picker.stop();
        filters = dialog->nameFilters();
        openedIn = dialog->directory().absolutePath();
        dialog->selectFile(QString::fromStdString(chosen));
        static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    });
    picker.start(10);
    QPushButton* open = window.openFirmwareButton();
    ASSERT_TRUE(open->isVisible());
    ASSERT_TRUE(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0], "S-record files (*.s3 *.mot *.srec *.s19 *.s28 *.s37)");
    EXPECT_EQ(filters[1], "All files (*)");
    EXPECT_EQ(openedIn, QDir::homePath());
    ASSERT_TRUE(SpinUntil([&] { return button(ControlId::IDC_START)->isEnabled(); }, 5s))
        << note->text().toStdString();
    EXPECT_EQ(window.text(ControlId::IDC_STATUS), kInstruction);
    const std::string name = chosen.substr(chosen.rfind('/') + 1);
    EXPECT_TRUE(note->text().toStdString().starts_with("Loaded " + name + ": "))
        << note->text().toStdString();
    EXPECT_NE(note->text().indexOf(" bytes, CRC-32 "), -1) << note->text().toStdString();
    Snap(window, "open-firmware");

    // A second file, dropped on the window, takes the first one's place.
    const std::string dropped = work.path() + "/dropped.s3";
    std::filesystem::copy_file(
        test::WriteSRecordFile(work.path(), {Record{0, std::vector<std::uint8_t>(128, 0x24)}}),
        dropped);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
    // As a drag does it: in over the window, then the drop.
    const QPointF middle(window.width() / 2.0, window.height() / 2.0);
    QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(note->text().startsWith("Loaded dropped.s3: ")) << note->text().toStdString();
    EXPECT_TRUE(button(ControlId::IDC_START)->isEnabled());

    // The file dialog opens where the last file came from.
    picker.disconnect();
    QObject::connect(&picker, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        picker.stop();
        openedIn = dialog->directory().absolutePath();
        dialog->reject();
    });
    picker.start(10);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(QFileInfo(openedIn).canonicalFilePath().toStdString(),
              std::filesystem::canonical(work.path()).string());
    EXPECT_TRUE(note->text().startsWith("Loaded dropped.s3"))
        << "a cancelled choice changes nothing";
}

TEST_F(WindowDialog, ClosingWhileTheVersionRequestWaitsEndsCleanly) {
    // The radio never answers the version request: the worker waits in its
    // exchange (seconds per send) when the user closes the window.
    ASSERT_NO_FATAL_FAILURE(StartSim({"--drop", "CVRRQ:1:always"}));
    ConfigBlock.ModeFlags[0] = '0';
    ASSERT_NO_FATAL_FAILURE(CreateDialog());
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_NO_FATAL_FAILURE(ChooseSimPort());
    QTest::mouseClick(button(ControlId::IDC_VERSION), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return dlg->WorkerRunning(); }, 5s));
    test::Spin(100ms);
    window.close();
    ASSERT_TRUE(SpinUntil([&] { return window.ended(); }, 5s));
    EXPECT_EQ(window.exitCode(), 0);
    // The dialog goes with the worker still waiting: it must end the wait and
    // join, not hang and not leave a thread behind.
    dlg.reset();
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(WindowDialog, FatalStartsEndWithExitCode2) {
    struct Case {
        const char* what;
        const char* lineSettings;
        const char* modeFlags;
        const char* box;
    };
    const std::vector<Case> cases = {
        {"invalid line settings", "115200:9:N:1:D", "0XX00000", nullptr},
        // The radio is missing: no port at all, or (with a hardware port
        // present) none that matches, so the automatic connection fails.
        // The box says which; for the second it asks whether to choose a
        // port, and the answer is No.
        {"no port", "115200:8:N:1:D", "1XX00000",
         "Connection Error. Check connection, and retry update.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CopyToSlot(ConfigBlock.LineSettingsText, c.lineSettings);
        std::copy_n(c.modeFlags, 8, ConfigBlock.ModeFlags);
        const std::size_t before = boxes.boxes().size();
        QtDialogView view;
        CPellionDlg dialog(view, port);
        ConnectWindow(view, dialog);
        if (dialog.OnInitDialog()) {
            EXPECT_EQ(view.run(), 2);
        }
        EXPECT_TRUE(view.ended());
        EXPECT_EQ(view.exitCode(), 2);
        ASSERT_EQ(boxes.boxes().size(), before + 1);
        EXPECT_EQ(boxes.boxes().back().icon, QMessageBox::Critical);
        if (c.box) {
            EXPECT_EQ(boxes.boxes().back().text.rfind(c.box, 0), 0u) << boxes.boxes().back().text;
        }
    }
}

// USB mode without a port of the driver's name: Yes to the question shows
// the port list and Version for this run, as serial mode has them.
TEST_F(WindowDialog, UsbModeWithoutTheDriversNameLetsTheUserChoose) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    ConfigBlock.ModeFlags[0] = '1';
    CopyToSlot(ConfigBlock.UsbDriverPattern, "No Such Driver");
    boxes.setAnswer(QMessageBox::Yes);
    ASSERT_NO_FATAL_FAILURE(CreateDialog());
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_TRUE(SpinUntil([&] { return !boxes.boxes().empty(); }, 10s));
    const std::string& asked = boxes.boxes()[0].text;
    EXPECT_EQ(asked.rfind("Connection Error. Check connection, and retry update.\nUSB mode selects "
                          "no port: no name holds \"No Such Driver\".",
                          0),
              0u)
        << asked;
    EXPECT_TRUE(asked.ends_with(kChoosePortQuestion)) << asked;
    ASSERT_TRUE(SpinUntil([&] { return button(ControlId::IDC_VERSION)->isVisible(); }, 5s));
    EXPECT_TRUE(window.control(ControlId::IDC_PORT)->isVisible());
    EXPECT_EQ(window.statusNote()->text().toStdString(), kChoosePortNote);
    ASSERT_NO_FATAL_FAILURE(ChooseSimPort());
    QTest::mouseClick(button(ControlId::IDC_VERSION), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return button(ControlId::IDC_START)->isEnabled(); }, 30s))
        << window.text(ControlId::IDC_STATUS);
    EXPECT_FALSE(window.ended());
}

// USB mode: the radio's line is lost in the middle of the write and its port
// comes back. The window waits for it, says so, and connects again by itself
// (the version read and the gate, then Ready with the note that the radio
// must be written again); Start then writes it whole.
TEST_F(WindowDialog, UsbModeWaitsForItsLostRadioAndConnectsAgain) {
    ASSERT_NO_FATAL_FAILURE(LoadImage(64 * 128));
    ASSERT_NO_FATAL_FAILURE(StartSim({"--hangup-at-chunk", "50", "--on-hangup", "reopen"}));
    ConfigBlock.ModeFlags[0] = '1';
    ASSERT_NO_FATAL_FAILURE(CreateDialog());
    dlg->SetWaitForLostPort(true);  // as the program sets it for its window
    dlg->timing().portWaitInterval = 50ms;
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_TRUE(SpinUntil([&] { return button(ControlId::IDC_START)->isEnabled(); }, 30s));
    QTest::mouseClick(button(ControlId::IDC_START), Qt::LeftButton);

    bool toldWaiting = false;
    ASSERT_TRUE(SpinUntil(
        [&] {
            toldWaiting = toldWaiting || window.statusNote()->text().startsWith("Waiting for ");
            return toldWaiting && button(ControlId::IDC_START)->isEnabled();
        },
        60s))
        << window.text(ControlId::IDC_STATUS) << " / " << window.statusNote()->text().toStdString();
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes()[0].text;
    EXPECT_EQ(window.text(ControlId::IDC_STATUS), kInstruction);
    EXPECT_EQ(window.statusNote()->text().toStdString(), kUpdateFailedNote);
    EXPECT_FALSE(window.control(ControlId::IDC_PORT)->isVisible()) << "USB mode hides it still";

    QTest::mouseClick(button(ControlId::IDC_START), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return window.ended(); }, 60s))
        << window.text(ControlId::IDC_STATUS);
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().text, "Complete!!");
    ExpectFlashHoldsImage();
}

}  // namespace
}  // namespace pellion
