// A firmware file loaded from the window (its "Open firmware..." entry or a
// drop) through the dialog's handler: a good file replaces the image and
// Start follows, a refused one leaves the earlier image, and no file is
// loaded while a write reads the image.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "block/config_block.h"
#include "dialog/window_instructions.h"
#include "image/srecord_import.h"
#include "image/written_chunks.h"
#include "procedures/write_procedure.h"
#include "support/dialog_harness.h"

namespace pellion::test {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::uint32_t ImageCrc() {
    return DigestWrittenChunks(TheImageStore(), FlashStartValue, ConfigBlock.FlashEndValue).crc;
}

// What `pellion --info /f<path>` prints for the file: its size and CRC-32
// as the note and the log give them.
std::string InfoFigures(const std::string& path) {
    const FirmwareImport import =
        ImportFirmwareFile(path, FlashStartValue, ConfigBlock.FlashEndValue);
    EXPECT_TRUE(import.store) << import.refusal;
    if (!import.store) return {};
    const WrittenChunks chunks =
        DigestWrittenChunks(import.store->span(), FlashStartValue, ConfigBlock.FlashEndValue);
    return ": " + std::to_string(chunks.written * kChunkSize) + " bytes, CRC-32 " +
           Hex8(chunks.crc) + ".";
}

class OpenFirmware : public DialogFixture {
  protected:
    // An S-record file of its own name in the work folder.
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = work.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string ImageFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        return WriteFile(name, SRecordFile({Record{0, bytes}}));
    }
};

TEST_F(OpenFirmware, LoadedFileBringsReadyAndIsWhatTheUpdateWrites) {
    EmptyImageStore();
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_TRUE(view.selectEntry(kSimEntry));
    dlg->OnVersion();
    ASSERT_TRUE(SpinUntil([&] { return view.text(ControlId::IDC_STATUS) == kEmptyImageText; }, 30s))
        << view.text(ControlId::IDC_STATUS);
    EXPECT_EQ(view.note, kNoImageHint);
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_START));

    const std::vector<std::uint8_t> bytes = Pattern(256, 0x31);
    const std::string path = ImageFile("radio.s3", bytes);
    ASSERT_TRUE(dlg->OnOpenFirmware(path));
    const std::string loaded = InfoFigures(path);
    EXPECT_EQ(view.note, "Loaded radio.s3" + loaded);
    EXPECT_TRUE(log.contains("Open firmware: " + path + " loaded" + loaded + "\n"));
    EXPECT_TRUE(view.isEnabled(ControlId::IDC_START));
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), kReadyText);

    RunUpdate();
    ASSERT_TRUE(dlg->UpdateCompleted()) << view.text(ControlId::IDC_STATUS);
    const std::vector<std::uint8_t> flash = sim->Flash();
    ASSERT_GE(flash.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()));
}

TEST_F(OpenFirmware, LoadedBeforeThePortIsChosenStillAsksForIt) {
    EmptyImageStore();
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    const std::string path = ImageFile("radio.s3", Pattern(128, 3));
    ASSERT_TRUE(dlg->OnOpenFirmware(path));
    EXPECT_EQ(view.note, "Loaded radio.s3" + InfoFigures(path) + " " + kChoosePortNote);
    // Version takes it from there, to a Ready that needs no other step.
    ASSERT_TRUE(view.selectEntry(kSimEntry));
    dlg->OnVersion();
    EXPECT_EQ(view.note, "");
    ASSERT_TRUE(SpinUntil([&] { return view.isEnabled(ControlId::IDC_START); }, 30s));
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), kReadyText);
}

TEST_F(OpenFirmware, RefusedFileKeepsTheEarlierImageAndSaysWhy) {
    StartSim();
    ConnectToReady();
    const std::uint32_t before = ImageCrc();
    const std::vector<std::uint8_t> bytes(32, 0x11);
    struct Case {
        const char* what;
        std::string path;
        std::string reason;  // what the note says after the file's path
    };
    const std::vector<Case> cases = {
        {"missing", work.path() + "/missing.s3", ": No such file or directory"},
        {"a folder", work.path(), ": Is a directory"},
        {"S1 records only", WriteFile("old.s19", "S1130000" + std::string(32, '0') + "EC\r\n"),
         " holds S1/S2 records only: this radio needs S3 records (32-bit addresses)"},
        {"no S-records", WriteFile("notes.txt", "not firmware\n"), " is not an S-record file"},
        {"outside the flash range",
         WriteFile("high.s3", SRecordFile({Record{0x1000000 - 128, bytes}})),
         ": no record lies inside the flash range 000000\u2013FFFF00"},
    };
    ConfigBlock.FlashEndValue = 0xFFFF00;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(dlg->OnOpenFirmware(c.path));
        const std::string note = c.path + c.reason + ". The image loaded before stays in use.";
        EXPECT_EQ(view.note, note);
        EXPECT_TRUE(log.contains("Open firmware: " + note + "\n"));
        EXPECT_EQ(ImageCrc(), before);
        EXPECT_TRUE(view.isEnabled(ControlId::IDC_START));
        EXPECT_EQ(view.text(ControlId::IDC_STATUS), kReadyText);
    }
    // And the earlier image is what the update then writes.
    RunUpdate();
    EXPECT_TRUE(dlg->UpdateCompleted()) << view.text(ControlId::IDC_STATUS);
}

TEST_F(OpenFirmware, NoFileIsLoadedWhileAWriteRuns) {
    // Eight chunks over a line paced to 9600 baud: the write takes seconds.
    const std::vector<std::uint8_t> written = Pattern(8 * 128, 0x55);
    LoadImage({Record{0, written}});
    StartSim({"--baud", "9600"});
    ConnectToReady();
    const std::uint32_t writtenCrc = ImageCrc();
    const std::string other = ImageFile("other.s3", Pattern(128, 0x99));
    dlg->OnStart();
    ASSERT_TRUE(SpinUntil([&] { return view.positions.size() > 2; }, 30s));
    EXPECT_FALSE(dlg->CanOpenFirmware());
    EXPECT_FALSE(dlg->OnOpenFirmware(other));
    EXPECT_TRUE(log.contains("Open firmware: " + other + " not loaded: a write is running.\n"));
    EXPECT_EQ(ImageCrc(), writtenCrc);
    ASSERT_TRUE(SpinUntil([&] { return !dlg->WorkerRunning() && dlg->UpdateCompleted(); }, 60s))
        << view.text(ControlId::IDC_STATUS);
    const std::vector<std::uint8_t> flash = sim->Flash();
    ASSERT_GE(flash.size(), written.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), flash.begin()));
}

}  // namespace
}  // namespace pellion::test
