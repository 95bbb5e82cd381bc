// The front end's own options, and what --help and --version print.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/front_end_options.h"
#include "app_process.h"
#include "support/sim_process.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

FrontEndOptions Parse(std::vector<std::string> pieces) {
    pieces.insert(pieces.begin(), "pellion");
    std::vector<char*> argv;
    for (auto& piece : pieces) argv.push_back(piece.data());
    argv.push_back(nullptr);
    return ParseFrontEndOptions(static_cast<int>(pieces.size()), argv.data());
}

TEST(FrontEndOptions, ReadsOnlyItsOwnPieces) {
    struct Case {
        std::vector<std::string> pieces;
        bool console;
        std::optional<int> port;
        bool error;
    };
    const std::vector<Case> cases = {
        {{}, false, std::nullopt, false},
        {{"--console", "/s1", "/f--port=3"}, true, std::nullopt, false},
        {{"--port=200"}, false, 200, false},
        {{"--port=COM7"}, false, 7, false},
        {{"--port=com7"}, false, 7, false},
        {{"--port=0"}, false, std::nullopt, true},
        {{"--port=65536"}, false, std::nullopt, true},
        {{"--port=12x"}, false, std::nullopt, true},
        {{"--port="}, false, std::nullopt, true},
        {{"--consol"}, false, std::nullopt, true},
        {{"-console", "console", "x--y"}, false, std::nullopt, false},  // not ours: ignored
    };
    for (const Case& c : cases) {
        const FrontEndOptions options = Parse(c.pieces);
        const std::string shown = ::testing::PrintToString(c.pieces);
        EXPECT_EQ(options.console, c.console) << shown;
        EXPECT_EQ(options.port, c.port) << shown;
        EXPECT_EQ(!options.error.empty(), c.error) << shown << ": " << options.error;
    }
}

TEST(FrontEndOptions, HelpAndVersionPrintAndEnd) {
    test::TempDir work;
    const std::string runtime = work.path() + "/run";
    ::mkdir(runtime.c_str(), 0700);
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtime},
                                                    {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},
                                                    {"QT_QPA_PLATFORM", ""}};
    {
        test::AppProcess help(PELLION_APP, {"--help"}, env, work.path(), work.path() + "/h.txt");
        ASSERT_EQ(help.WaitExit(10s), 0);
        const std::string text = help.Output();
        for (const char* option : {"/c<", "/d<", "/e<", "/f<", "/m<", "/n<", "/r<", "/s<", "/t<",
                                   "/u<", "/x<", "/y<", "--console", "--port=", "--version"})
            EXPECT_NE(text.find(std::string("  ") + option), std::string::npos) << option;
    }
    {
        test::AppProcess version(PELLION_APP, {"--version"}, env, work.path(),
                                 work.path() + "/v.txt");
        ASSERT_EQ(version.WaitExit(10s), 0);
        EXPECT_EQ(version.Output().rfind("pellion ", 0), 0u) << version.Output();
        EXPECT_NE(version.Output().find("Update Version : 03.01.00"), std::string::npos);
    }
    {
        // No display and no --console: a hint instead of a crash in the toolkit.
        test::AppProcess window(PELLION_APP, {}, env, work.path(), work.path() + "/w.txt");
        ASSERT_EQ(window.WaitExit(10s), 1);
        EXPECT_NE(window.Output().find("--console"), std::string::npos) << window.Output();
    }
    {
        test::AppProcess bad(PELLION_APP, {"--bogus"}, env, work.path(), work.path() + "/b.txt");
        ASSERT_EQ(bad.WaitExit(10s), 1);
        EXPECT_NE(bad.Output().find("unknown option \"--bogus\""), std::string::npos);
    }
}

}  // namespace
}  // namespace pellion
