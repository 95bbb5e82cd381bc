/*
 * Drives the far end of a serial line over a loopback TCP connection, as a dialogue of text lines:
 * one request out, one answer back. The constructor connects, and every later operation goes
 * through Ask, which blocks until a whole answer line has come. Payload bytes cross as
 * hexadecimal, so a newline or blank in the data can't break the framing. Failures leave their
 * reason in problem_, which nothing here clears, so ok() stays false after the first one.
 */
#include "windows/far_end_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <fstream>
#include <sstream>

namespace pellion::test {
namespace {

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Unsigned, since a negative char from 0x80 up would index before the table: 0xA5 gives "A5".
    for (const unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

std::string Unhex(std::string_view text) {
    // Takes upper-case digits only, as Hex writes them: "4F" is 4 * 16 + 15 = 79.
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    std::string bytes;
    // An odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
    return bytes;
}

// Where pellion-far-end listens: written by its start into the harness
// directory, which the Wine prefix sees on its drive Z:.
int FarEndPort() {
    std::ifstream file("Z:" PELLION_WINE_HARNESS_DIR "/far_end.port");
    int port = 0;
    file >> port;
    return port;
}

}  // namespace

FarEnd::FarEnd() {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        problem_ = "no Winsock";
        return;
    }
    const int port = FarEndPort();
    // A missing or unreadable file also ends here, because the port then reads as 0.
    if (port <= 0) {
        problem_ = "pellion-far-end is not running (no far_end.port in " PELLION_WINE_HARNESS_DIR
                   "); run the test through ctest";
        return;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        problem_ = "no socket";
        return;
    }
    // Stored before connecting, so that the destructor closes the socket even when connect fails.
    socket_ = s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        problem_ = "cannot reach pellion-far-end on 127.0.0.1:" + std::to_string(port);
}

FarEnd::~FarEnd() {
    if (socket_ != kNoSocket) ::closesocket(static_cast<SOCKET>(socket_));
    ::WSACleanup();
}

std::optional<std::string> FarEnd::Ask(const std::string& request) {
    if (socket_ == kNoSocket) return std::nullopt;
    const SOCKET s = static_cast<SOCKET>(socket_);
    const std::string line = request + "\n";
    // send may take only part of the line, so the loop goes on from what was sent.
    for (std::size_t sent = 0; sent < line.size();) {
        const int n = ::send(s, line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (n <= 0) {
            problem_ = "the far end went away";
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::size_t end;
    // TCP keeps no line bounds: an answer may come in pieces, and bytes past its newline wait in
    // pending_ for the next call.
    while ((end = pending_.find('\n')) == std::string::npos) {
        char chunk[4096];
        const int got = ::recv(s, chunk, sizeof chunk, 0);
        if (got <= 0) {
            problem_ = "the far end went away";
            return std::nullopt;
        }
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
    std::string answer = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    // "OK" alone gives an empty string, which still counts as success; "OK 12" gives "12".
    if (answer == "OK") return std::string();
    if (answer.starts_with("OK ")) return answer.substr(3);
    // Only the request's first word is quoted, which keeps a long SEND payload out of the message.
    problem_ = request.substr(0, request.find(' ')) + ": " + answer;
    return std::nullopt;
}

bool FarEnd::Open(int comNumber) {
    return Ask("OPEN " + std::to_string(comNumber)).has_value();
}

bool FarEnd::Send(std::string_view bytes) {
    return Ask("SEND " + Hex(bytes)).has_value();
}

// A failed request also gives an empty string; problem() tells it from silence on the line.
std::string FarEnd::Receive(std::size_t count, std::chrono::milliseconds limit) {
    return Unhex(
        Ask("RECEIVE " + std::to_string(count) + " " + std::to_string(limit.count())).value_or(""));
}

std::string FarEnd::Drain(std::chrono::milliseconds limit) {
    return Unhex(Ask("DRAIN " + std::to_string(limit.count())).value_or(""));
}

std::size_t FarEnd::Fill() {
    return std::stoul(Ask("FILL").value_or("0"));
}

std::map<std::string, unsigned long> FarEnd::LineState() {
    std::map<std::string, unsigned long> state;
    std::istringstream words(Ask("LINE").value_or(""));
    for (std::string word; words >> word;) {
        // Splits words such as "echo=0" into name and number; a word without "=" is skipped.
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos)
            state[word.substr(0, equals)] = std::stoul(word.substr(equals + 1));
    }
    return state;
}

bool FarEnd::HangUp() {
    return Ask("HANGUP").has_value();
}

}  // namespace pellion::test
