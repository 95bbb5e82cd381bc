// The front end's own options (the station's among them), and what --help and
// --version print.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <map>

#include "app/front_end_options.h"
#include "app_process.h"
#include "config/config_test_support.h"
#include "dialog/exit_codes.h"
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
        int errorExitCode;  // 0: no error
    };
    const std::vector<Case> cases = {
        {{}, false, std::nullopt, 0},
        {{"--console", "/s1", "/f--port=3"}, true, std::nullopt, 0},
        {{"--port=200"}, false, 200, 0},
        {{"--port", "200"}, false, 200, 0},
        {{"--port=COM7"}, false, 7, 0},
        {{"--port", "com7", "--console"}, true, 7, 0},
        {{"--port=0"}, false, std::nullopt, kExitBadOptionValue},
        {{"--port=65536"}, false, std::nullopt, kExitBadOptionValue},
        {{"--port=12x"}, false, std::nullopt, kExitBadOptionValue},
        {{"--port="}, false, std::nullopt, kExitBadOptionValue},
        {{"--port"}, false, std::nullopt, kExitBadOptionValue},
        {{"--consol"}, false, std::nullopt, kExitUsage},
        {{"--console=yes"}, false, std::nullopt, kExitUsage},
        {{"-console", "console", "x--y"}, false, std::nullopt, 0},  // not ours: ignored
    };
    for (const Case& c : cases) {
        const FrontEndOptions options = Parse(c.pieces);
        const std::string shown = ::testing::PrintToString(c.pieces);
        EXPECT_EQ(options.console, c.console) << shown;
        EXPECT_EQ(options.port, c.port) << shown;
        EXPECT_EQ(options.error.empty() ? 0 : options.errorExitCode, c.errorExitCode)
            << shown << ": " << options.error;
    }
}

// Each long option is the '/' option of its field, in its place among the
// '/' pieces; a value that its field cannot take is refused with exit code 2
// and a message naming the option, the field and its limit.
TEST(FrontEndOptions, LongOptionsBecomeTheirSlashOptionsInOrder) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<ConfigOption> config;
        std::string error;  // a part of the message; empty: no error
    };
    const std::vector<Case> cases = {
        // A value may hold blanks and begin with '/': it is the value, not a piece.
        {{"--firmware", "/media/new firmware.s3"}, {{'f', "/media/new firmware.s3"}}, ""},
        {{"--firmware=/tmp/a b.s3", "/mX"}, {{'f', "/tmp/a b.s3"}, {'m', "X"}}, ""},
        {{"--firmware="}, {}, "--firmware \"\": a file name is needed"},
        {{"--firmware"}, {}, "--firmware needs a value"},
        {{"--line=9600:8:N:1:D"}, {{'u', "9600:8:N:1:D"}}, ""},
        {{"--line", "115200:8:N:1.5:E"}, {{'u', "115200:8:N:1.5:E"}}, ""},
        {{"--line=115200:8:N:1.5:D:X"}, {}, "18 characters, but LineSettingsText holds at most 17"},
        {{"--driver=" + std::string(59, 'd')}, {{'d', std::string(59, 'd')}}, ""},
        {{"--driver=" + std::string(60, 'd')}, {}, "UsbDriverPattern holds at most 59"},
        {{"--driver="}, {{'d', ""}}, ""},
        {{"--model-code", std::string(21, 'e')}, {{'e', std::string(21, 'e')}}, ""},
        {{"--model-code", std::string(22, 'e')}, {}, "ModelCode holds at most 21"},
        // --log touches position 3 alone: 'Y' keeps the other positions.
        {{"--log=2"}, {{'s', "YYY2"}}, ""},
        {{"--log", "0"}, {{'s', "YYY0"}}, ""},
        {{"--log=3"}, {}, "the log level is 0 (off), 1 (standard error) or 2 (file)"},
        {{"--log=12"}, {}, "the log level is"},
        {{"--flash-start=1000", "--flash-end=ffffff"}, {{'x', "1000"}, {'y', "ffffff"}}, ""},
        {{"--flash-start=0000001000"}, {{'x', "0000001000"}}, ""},  // the field's 10 characters
        {{"--flash-start=00000001000"}, {}, "FlashStartText takes 1 to 10 hex digits"},
        {{"--flash-end=FFFFFFFF"}, {{'y', "FFFFFFFF"}}, ""},
        {{"--flash-end=1FFFFFFFF"}, {}, "with a value of at most FFFFFFFF"},
        {{"--flash-end=0x1000"}, {}, "FlashEndText takes 1 to 10 hex digits"},
        {{"--flash-end="}, {}, "FlashEndText takes 1 to 10 hex digits"},
        // The later setting of a field wins, whichever its spelling.
        {{"--driver=A", "/dB"}, {{'d', "A"}, {'d', "B"}}, ""},
        {{"/dB", "--console", "--driver", "A"}, {{'d', "B"}, {'d', "A"}}, ""},
        {{"/u9600:8:N:1:D", "--line=X"}, {{'u', "9600:8:N:1:D"}, {'u', "X"}}, ""},
    };
    for (const Case& c : cases) {
        const FrontEndOptions options = Parse(c.pieces);
        const std::string shown = ::testing::PrintToString(c.pieces);
        if (c.error.empty()) {
            EXPECT_EQ(options.error, "") << shown;
            EXPECT_EQ(options.config, c.config) << shown;
        } else {
            EXPECT_NE(options.error.find(c.error), std::string::npos)
                << shown << ": \"" << options.error << "\"";
            EXPECT_EQ(options.errorExitCode, kExitBadOptionValue) << shown;
        }
    }
}

// Arguments that are no "--" option hold '/' pieces: the list acts as its
// blank-joined text does under the '/' rule.
TEST(FrontEndOptions, ArgumentListActsAsItsBlankJoinedText) {
    struct Case {
        std::vector<std::string> argv;
        std::string joined;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"/mA"}, "/mA"},
        {{"/mA", "/sZZZ2"}, "/mA /sZZZ2"},
        {{"/mA", "", "/eB"}, "/mA  /eB"},
        {{"/mA B"}, "/mA B"},
        {{"/f", "firmware.s3"}, "/f firmware.s3"},  // the '/' rule gives /f an empty argument
        {{"x/mA", "/m/dX", "/ "}, "x/mA /m/dX / "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.argv).config, SlashOptions(c.joined)) << ::testing::PrintToString(c.argv);
    }
}

// A piece that is no option changes nothing, as the '/' rule has it, but it
// is named on standard error and the run goes on without it. A mistyped long
// option still ends the run before anything happens, as every unknown "--"
// option does.
TEST(FrontEndOptions, PiecesThatAreNoOptionAreNamedAndTheRunGoesOn) {
    test::TempDir work;
    const std::string runtime = work.path() + "/run";
    ::mkdir(runtime.c_str(), 0700);
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtime}};
    struct Case {
        std::string piece;
        int exitCode;
        std::string said;  // the first line of the output
    };
    const std::vector<Case> cases = {
        {"/Ffw.s3", 0,
         "pellion: warning: \"/Ffw.s3\" ignored: /F is no option; the '/' options are /c /d "
         "/e /f /m /n /r /s /t /u /x /y, in lower case"},
        {"/q", 0,
         "pellion: warning: \"/q\" ignored: /q is no option; the '/' options are /c /d /e /f "
         "/m /n /r /s /t /u /x /y, in lower case"},
        {"--frimware=fw.s3", kExitUsage,
         "pellion: unknown option \"--frimware=fw.s3\" (see pellion --help)"},
        {"fw.s3", 0,
         "pellion: warning: \"fw.s3\" ignored: not an option: a setting begins with '/' or "
         "\"--\" (see pellion --help)"},
    };
    for (const Case& c : cases) {
        test::AppProcess app(PELLION_APP, {"--info", c.piece}, env, work.path(),
                             work.path() + "/out.txt");
        ASSERT_EQ(app.WaitExit(10s), c.exitCode) << c.piece << "\n" << app.Output();
        const std::string output = app.Output();
        EXPECT_EQ(output.substr(0, output.find('\n')), c.said) << c.piece;
        // The run went on: the copy's report follows.
        EXPECT_EQ(output.find("Flash range:") != std::string::npos, c.exitCode == 0) << output;
    }
}

// Which pieces are no option: the words of every argument that is neither a
// "--" option nor its value, cut at blanks as the '/' rule cuts them.
TEST(FrontEndOptions, IgnoredPiecesAreTheWordsNoOptionSelects) {
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> ignored;
    };
    const std::vector<Case> cases = {
        {{"/mA", "/sZZZ2", "/f", "/x"}, {}},
        {{"/f", "firmware.s3"}, {"firmware.s3"}},  // the blank after /f
        {{"/mA  /q /M", "/"}, {"/q", "/M", "/"}},  // blanks in a row are no word
        {{"--firmware", "fw s3", "--log", "1", "--port", "COM3"}, {}},
        {{"x/mA", "-console", "/1"}, {"x/mA", "-console", "/1"}},
    };
    for (const Case& c : cases) {
        const FrontEndOptions options = Parse(c.argv);
        EXPECT_EQ(options.ignored, c.ignored) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(IgnoredPieceWarnings(options).size(), c.ignored.size());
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
        for (const char* option : {"/c<", "/m<", "/n<", "/r<", "/s<", "/t<", "--console",
                                   "--port=", "--list-ports", "--info", "--help", "--version"})
            EXPECT_NE(text.find(std::string("  ") + option), std::string::npos) << option;
        // Both spellings of a setting on one line.
        for (const char* line :
             {"  --firmware=FILE, /f<file>  ", "  --line=RATE:BITS:PARITY:STOP:RTS, /u<text>\n",
              "  --driver=TEXT, /d<text>  ", "  --model-code=TEXT, /e<text>  ",
              "  --log=0|1|2, /sYYY<n>  ", "  --flash-start=HEX, /x<hex>  ",
              "  --flash-end=HEX, /y<hex>  "})
            EXPECT_NE(text.find(line), std::string::npos) << line;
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

// A long option out of its limits ends the program with exit code 2 before
// it lists or opens a port, even with a radio waiting in the port list.
TEST(FrontEndOptions, BadLongOptionValueEndsBeforeAnyPort) {
    test::TempDir work;
    const std::string ports = work.path() + "/ports";
    const std::string runtime = work.path() + "/run";
    ::mkdir(ports.c_str(), 0700);
    ::mkdir(runtime.c_str(), 0700);
    test::SimProcess radio(PELLION_RADIO_SIM, {"--port-dir", ports}, ports,
                           work.path() + "/radio.stderr");
    ASSERT_TRUE(radio.WaitForLine("ready", 10s));
    const std::map<std::string, std::string> env = {{"PELLION_PORT_DIR", ports},
                                                    {"XDG_RUNTIME_DIR", runtime}};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--console", "--model-code", std::string(30, 'E')},
          std::vector<std::string>{"--console", "--flash-end=FFFFFFFFFFFF"},
          std::vector<std::string>{"--console", "--log=7"}}) {
        test::AppProcess app(PELLION_APP, args, env, work.path(), work.path() + "/out.txt");
        const std::string shown = ::testing::PrintToString(args);
        ASSERT_EQ(app.WaitExit(10s), kExitBadOptionValue) << shown << "\n" << app.Output();
        EXPECT_EQ(app.Output().find("[port]"), std::string::npos) << shown << app.Output();
        EXPECT_NE(app.Output().find("(see pellion --help)"), std::string::npos) << app.Output();
    }
    // The radio saw nothing: not one frame reached it.
    radio.Signal(SIGTERM);
    const auto summary = radio.WaitForLine("summary", 10s);
    ASSERT_TRUE(summary);
    EXPECT_NE(summary->find("frames_received=0"), std::string::npos) << *summary;
}

// An over-long '/' argument is cut to its field, with a warning on standard
// error that names the field and its limit; the run goes on.
TEST(FrontEndOptions, OverLongSlashArgumentIsWarnedAboutAndCut) {
    test::TempDir work;
    const std::string model(30, 'M');
    test::AppProcess info(PELLION_APP, {"--info", "/m" + model, "/s" + std::string(21, '0')}, {},
                          work.path(), work.path() + "/info.txt");
    ASSERT_EQ(info.WaitExit(10s), 0) << info.Output();
    const std::string output = info.Output();
    EXPECT_NE(output.find("pellion: warning: /m argument of 30 characters is too long for "
                          "ModelName (at most 21 characters): cut to \"" +
                          model.substr(0, 21) + "\"\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("pellion: warning: /s argument of 21 characters is too long for "
                          "ModeFlags (20 positions)"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("ModelName:          \"" + model.substr(0, 21) + "\"\n"),
              std::string::npos)
        << output;
}

TEST(StationOptions, TakesItsOwnAndPassesTheRestOnInOrder) {
    const FrontEndOptions options = Parse(
        {"--station", "/s0", "--ports=33,34,COM40", "--retry", "2", "--firmware", "new firmware.s3",
         "--report", "batch.json", "--console", "--log=2", "--recover", "/fx.s3"});
    ASSERT_TRUE(options.error.empty()) << options.error;
    EXPECT_TRUE(options.station);
    EXPECT_TRUE(options.recover);
    EXPECT_EQ(options.ports, (std::vector<int>{33, 34, 40}));
    EXPECT_EQ(options.retries, 2);
    EXPECT_EQ(options.reportPath, "batch.json");
    // --console comes from the station with each --port; a value that looks
    // like an option stays with its option.
    EXPECT_EQ(options.passOn, (std::vector<std::string>{"/s0", "--firmware", "new firmware.s3",
                                                        "--log=2", "--recover", "/fx.s3"}));

    const FrontEndOptions plain = Parse({"--station"});
    EXPECT_TRUE(plain.error.empty());
    EXPECT_TRUE(plain.ports.empty());
    EXPECT_EQ(plain.retries, 0);
    EXPECT_FALSE(plain.reportPath);
}

TEST(StationOptions, RefusesWhatItCannotTake) {
    struct Case {
        std::vector<std::string> pieces;
        int exitCode;
        std::string why;  // a part of the message
    };
    const std::vector<Case> cases = {
        {{"--ports=33"}, kExitUsage, "--ports needs --station"},
        {{"--retry=1", "--console"}, kExitUsage, "--retry needs --station"},
        {{"--report=x.json"}, kExitUsage, "--report needs --station"},
        {{"--station", "--port=33"}, kExitUsage, "not --port"},
        {{"--station=yes"}, kExitUsage, "takes no value"},
        {{"--station", "--ports=33,x"}, kExitBadOptionValue, "\"x\" is not a port"},
        {{"--station", "--ports=33,,34"}, kExitBadOptionValue, "\"\" is not a port"},
        {{"--station", "--ports="}, kExitBadOptionValue, "is not a port"},
        {{"--station", "--ports=0"}, kExitBadOptionValue, "is not a port"},
        {{"--station", "--ports=33,COM33"}, kExitBadOptionValue, "COM33 is named twice"},
        {{"--station", "--ports"}, kExitBadOptionValue, "needs a value"},
        {{"--station", "--retry=11"}, kExitBadOptionValue, "0 to 10"},
        {{"--station", "--retry=-1"}, kExitBadOptionValue, "0 to 10"},
        {{"--station", "--retry=1x"}, kExitBadOptionValue, "0 to 10"},
        {{"--station", "--report="}, kExitBadOptionValue, "a file name is needed"},
    };
    for (const Case& c : cases) {
        const FrontEndOptions options = Parse(c.pieces);
        const std::string shown = ::testing::PrintToString(c.pieces);
        EXPECT_EQ(options.errorExitCode, c.exitCode) << shown << ": " << options.error;
        EXPECT_NE(options.error.find(c.why), std::string::npos) << shown << ": " << options.error;
    }
}

}  // namespace
}  // namespace pellion
