// The far end of a serial line for a test program under Wine: a
// pseudo-terminal on the build machine, held by pellion-far-end
// (far_end/far_end_main.cpp) and mapped onto COM<n> of the test prefix. The
// test drives it over a connection to 127.0.0.1; each FarEnd has a line of
// its own, hung up when it goes.
//
// Build: link pellion_far_end_client; the fixture wine_far_end must be up.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pellion::test {

class FarEnd {
  public:
    FarEnd();  // connects; check ok() and problem()
    ~FarEnd();
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    bool ok() const { return socket_ != kNoSocket && problem_.empty(); }
    const std::string& problem() const { return problem_; }

    // A fresh line, as the device of COM<comNumber> (the prefix maps it).
    bool Open(int comNumber);
    // The far end writes bytes towards the program.
    bool Send(std::string_view bytes);
    // What came from the program within limit, up to count bytes.
    std::string Receive(std::size_t count, std::chrono::milliseconds limit);
    // Whatever came within limit.
    std::string Drain(std::chrono::milliseconds limit);
    // Fills the line towards the far end, which reads nothing until the next
    // Receive or Drain; the bytes it took ('q' each).
    std::size_t Fill();
    // The line settings the program left on the pty: "rate", "cstopb",
    // "crtscts", "ixon", "ixoff", "icanon", "echo", "opost", "icrnl".
    std::map<std::string, unsigned long> LineState();
    // The far end hangs up, as a radio that is switched off or a cable pulled.
    bool HangUp();

  private:
    static constexpr std::uintptr_t kNoSocket = ~std::uintptr_t{0};
    // Sends one request and returns what follows "OK" (nothing on "ERROR",
    // which problem() then holds).
    std::optional<std::string> Ask(const std::string& request);

    std::uintptr_t socket_ = kNoSocket;
    std::string pending_;
    std::string problem_;
};

}  // namespace pellion::test
