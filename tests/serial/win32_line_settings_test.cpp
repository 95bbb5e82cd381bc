// The line settings as the Windows driver is given them: the DCB fields they
// decide, the fields they leave alone, and the port's time-outs.
#include "serial/win32_line_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pellion {
namespace {

// What a driver might report before the open: flow control of every kind on,
// so that each field the settings decide is seen to change.
DCB ReportedByDriver() {
    // Starting from zero leaves the bit fields not named here at 0, and it makes two calls give
    // equal fields. The test depends on that: it calls this again to get the values its result
    // must still hold.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 38400;
    dcb.fBinary = TRUE;
    dcb.fParity = TRUE;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fOutxDsrFlow = TRUE;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fDsrSensitivity = TRUE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    dcb.fErrorChar = TRUE;
    dcb.fNull = TRUE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fAbortOnError = TRUE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    // No case below asks for 38400 baud, 5 data bits or mark parity, so a setting that was not
    // applied fails its comparison. One and a half stop bits is asked for once, by the 19200 case;
    // the other cases show that field changing.
    dcb.ByteSize = 5;
    dcb.Parity = MARKPARITY;
    dcb.StopBits = ONE5STOPBITS;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = '?';
    dcb.EofChar = 0x1A;
    dcb.EvtChar = '\n';
    return dcb;
}

TEST(ApplyLineSettings, SetsWhatTheSettingsDecideAndKeepsTheRest) {
    struct Case {
        LineSettings settings;
        BYTE parity;
        BYTE stopBits;
        DWORD rts;
    };
    // The rows pin how the numbers map: parity 0, 1, 2 gives none, odd, even, and stop bits 0, 1,
    // 2 gives one, one and a half, two. So {0, 19200, 6, 1, 1} must come out as ODDPARITY with
    // ONE5STOPBITS.
    const std::vector<Case> cases = {
        {{0, 115200, 8, 0, 0}, NOPARITY, ONESTOPBIT, RTS_CONTROL_DISABLE},
        {{1, 9600, 7, 2, 2}, EVENPARITY, TWOSTOPBITS, RTS_CONTROL_ENABLE},
        {{0, 19200, 6, 1, 1}, ODDPARITY, ONE5STOPBITS, RTS_CONTROL_DISABLE},
        {{1, 256000, 8, 0, 0}, NOPARITY, ONESTOPBIT, RTS_CONTROL_ENABLE},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.settings.baudRate);
        // A fresh block for each case, so that nothing the case before has set can make this one
        // pass.
        DCB dcb = ReportedByDriver();
        ApplyLineSettings(c.settings, dcb);
        EXPECT_EQ(dcb.BaudRate, c.settings.baudRate) << what;
        EXPECT_EQ(dcb.ByteSize, c.settings.dataBits) << what;
        EXPECT_EQ(dcb.Parity, c.parity) << what;
        EXPECT_EQ(dcb.StopBits, c.stopBits) << what;
        EXPECT_EQ(dcb.fRtsControl, c.rts) << what;
        // DTR is on in every case, though no setting asks for it; RTS alone follows the settings.
        EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE)) << what;
        // No flow control of any kind, nothing stripped, no stop on an error.
        struct Flag {
            const char* name;
            DWORD value;
        };
        // Bit fields have no address to point at, so their values are copied out beside the names
        // the failure message needs.
        const Flag off[] = {
            {"fOutxCtsFlow", dcb.fOutxCtsFlow},
            {"fOutxDsrFlow", dcb.fOutxDsrFlow},
            {"fDsrSensitivity", dcb.fDsrSensitivity},
            {"fTXContinueOnXoff", dcb.fTXContinueOnXoff},
            {"fOutX", dcb.fOutX},
            {"fInX", dcb.fInX},
            {"fNull", dcb.fNull},
            {"fAbortOnError", dcb.fAbortOnError},
        };
        for (const auto& [name, value] : off) EXPECT_EQ(value, 0u) << what << " " << name;
        // The driver's own values stay.
        const DCB reported = ReportedByDriver();
        EXPECT_EQ(dcb.DCBlength, reported.DCBlength) << what;
        EXPECT_EQ(dcb.fBinary, reported.fBinary) << what;
        EXPECT_EQ(dcb.fParity, reported.fParity) << what;
        EXPECT_EQ(dcb.fErrorChar, reported.fErrorChar) << what;
        EXPECT_EQ(dcb.XonLim, reported.XonLim) << what;
        EXPECT_EQ(dcb.XoffLim, reported.XoffLim) << what;
        EXPECT_EQ(dcb.XonChar, reported.XonChar) << what;
        EXPECT_EQ(dcb.XoffChar, reported.XoffChar) << what;
        EXPECT_EQ(dcb.ErrorChar, reported.ErrorChar) << what;
        EXPECT_EQ(dcb.EofChar, reported.EofChar) << what;
        EXPECT_EQ(dcb.EvtChar, reported.EvtChar) << what;
    }
}

// Win32 adds the constant to the multiplier times the byte count, so a write of 8 bytes gets 8 *
// 10 + 500 = 580 ms. Zero in all three read fields means that reads have no time-out.
TEST(LineTimeouts, ReadsWithoutATimeOutWritesTenMillisecondsAByteAndHalfASecond) {
    const COMMTIMEOUTS timeouts = LineTimeouts();
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 500u);
}

// The margin is taken from the asked rate: 3% of 115200 is 3456, so 111744 and 118656 are the last
// rates accepted and 118657 is one too many.
TEST(RateWithinTolerance, ThreePercentEitherWay) {
    struct Case {
        std::uint32_t asked, actual;
        bool close;
    };
    for (const Case c :
         {Case{115200, 115200, true}, Case{115200, 111744, true}, Case{115200, 118656, true},
          Case{115200, 118657, false}, Case{14400, 38400, false}, Case{9600, 0, false}})
        EXPECT_EQ(RateWithinTolerance(c.asked, c.actual), c.close) << c.asked << " " << c.actual;
}

}  // namespace
}  // namespace pellion
