// The window's way to a firmware file: "Open firmware..." and a file dropped
// on the window, for a copy that carries no image (the installed package) or
// the wrong one.
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "block/config_block.h"
#include "block/mode_flags.h"
#include "dialog/pellion_dlg.h"
#include "dialog/window_instructions.h"
#include "image/image_store.h"
#include "image/srecord_import.h"
#include "image/written_chunks.h"
#include "log/log_print.h"
#include "procedures/write_procedure.h"

namespace pellion {
namespace {

std::string_view FileName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool CPellionDlg::OnOpenFirmware(const std::string& path) {
    if (!CanOpenFirmware()) {
        // The window offers neither the entry nor the drop now; this is the
        // backstop, and the image the write reads stays put.
        LogPrint("Open firmware: %s not loaded: a write is running.\n", path.c_str());
        return false;
    }
    const bool hadImage = ImageWritable();
    FirmwareImport import = ImportFirmwareFile(path, FlashStartValue, ConfigBlock.FlashEndValue);
    if (!import.store) {
        std::string note = import.refusal + ".";
        if (hadImage) note += " The image loaded before stays in use.";
        LogPrint("Open firmware: %s\n", note.c_str());
        view_.setStatusNote(note);
        return false;
    }
    InstallImageStore(std::move(import.store));
    const WrittenChunks chunks =
        DigestWrittenChunks(TheImageStore(), FlashStartValue, ConfigBlock.FlashEndValue);
    char loaded[160];
    std::snprintf(loaded, sizeof loaded, ": %zu bytes, CRC-32 %08" PRIX32 ".",
                  chunks.written * kChunkSize, chunks.crc);
    LogPrint("Open firmware: %s loaded%s\n", path.c_str(), loaded);
    std::string note = "Loaded " + std::string(FileName(path)) + loaded;

    // Where the version was read and the port is still ours (Ready, or a
    // write that failed), the new image decides about Start as timer 1 does.
    const bool pastVersion = link_.openFlag.load() == 1 && !lineLost_ && !WorkerRunning() &&
                             !readyTimerRunning_ && !view_.isEnabled(ControlId::IDC_PORT);
    if (pastVersion) OnTimer(kReadyTimerId);
    if (const auto refusal = ImageRefusal(TheImageStore())) note += " " + *refusal;
    // A serial-mode window still waiting for its port says what comes next.
    const bool choosingPort = !ModeFlagIs(kConnectionKind, '1') && link_.openFlag.load() == 0 &&
                              !WorkerRunning() && view_.isEnabled(ControlId::IDC_PORT);
    if (choosingPort) {
        note += std::string(" ") + kChoosePortNote;
        choosePortNoted_ = true;
    }
    view_.setStatusNote(note);
    return true;
}

}  // namespace pellion
