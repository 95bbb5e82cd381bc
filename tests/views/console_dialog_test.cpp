// The console front end as the program runs it on a terminal: the console
// view, the dialog's logic behind it, wired as the program wires them, and
// the simulated radio on a pseudo-terminal. Only the pauses are shortened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/console_front_end.h"
#include "dialog/pellion_dlg.h"
#include "dialog/port_list.h"
#include "image/srecord_import.h"
#include "serial/posix_line_port.h"
#include "support/dialog_harness.h"
#include "views/console_view.h"

namespace pellion::test {
namespace {

constexpr int kSimPort = 200;

// A write the radio refuses late, once the bar has said its rate and the
// time left: what follows the failure says nothing of either, and the bar
// drawn last is empty.
TEST(ConsoleDialog, FailedWriteLeavesNoStaleProgress) {
    ScopedConfigBlock block;
    SetLogLevel('0');
    TempDir work;
    TempPortDir ports;
    ConfigBlock.ModeFlags[0] = '0';
    const std::vector<std::uint8_t> image(32 * 128, 0x5A);  // 32 chunks
    ASSERT_EQ(ImportSRecords(WriteSRecordFile(work.path(), {Record{0, image}})), 1);
    SimRadio sim(ports.path(), work.path(), {"--cmder", "CFLWR:24"});
    ASSERT_TRUE(sim.ready());

    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    std::string text;
    {
        ConsoleView console(out, true);
        PosixLinePort port;
        CPellionDlg dialog(console, port);
        dialog.timing().stepPause = 0ms;
        dialog.timing().busyPause = 10ms;
        dialog.timing().readyDelay = 10ms;
        console.setActions(ConsoleActions(dialog));
        ASSERT_TRUE(dialog.OnInitDialog());
        for (int i = 0; i < console.portCount(); ++i) {
            if (PortNumberFromEntry(console.portText(i)) == kSimPort) console.selectPort(i);
        }
        console.begin();
        ASSERT_TRUE(SpinUntil([&] { return console.ended(); }, 60s));
        EXPECT_EQ(console.exitCode(), kExitFailed);
    }
    std::fclose(out);
    text.assign(buffer, size);
    std::free(buffer);

    const std::size_t failure = text.find("[status] Command Canceled.");
    ASSERT_NE(failure, std::string::npos) << text;
    ASSERT_NE(text.rfind(" left", failure), std::string::npos)
        << "the bar said no time left before the failure:\n"
        << text;
    const std::string after = text.substr(failure);
    for (const char* stale : {" left", "KiB", "/s "})
        EXPECT_EQ(after.find(stale), std::string::npos) << after;
    const std::size_t lastBar = text.rfind("\r[");
    ASSERT_NE(lastBar, std::string::npos);
    EXPECT_EQ(text.substr(lastBar, text.find('\n', lastBar) - lastBar),
              "\r[" + std::string(40, '.') + "] 0%")
        << text;
}

}  // namespace
}  // namespace pellion::test
