// The radio's objections over a span of commands: the write, from its
// write-mode command to the end of its finish. Answers carry no address, so
// once the exchange has given up an answer it owed, a refusal or an error
// status can end up credited to a later command than the one it was meant
// for, where that command's own checks may never look at it (a status that
// arrives behind the answer the command took, a refusal taken by the finish).
// The watch keeps the first one whichever command it reaches, so the write
// cannot end in success past it.
//
// Fed by the dispatcher (the receive thread, or the user-interface thread
// for a frame handed over whole) before the frame is ticked off, and by the
// exchange; read by the worker. Sticky: what it saw stays until Begin.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pellion {

class AnswerWatch {
  public:
    // The first objection of the span: an error or unknown-command answer
    // (refusal holds its tag), or else a flash status other than ready (0)
    // and busy (1) (status holds it).
    struct Objection {
        std::string refusal;
        int status = -1;
    };

    // Starts a span with nothing seen; End stops it (what was seen stays).
    void Begin();
    void End();

    // "#CMDER" or "#CMDUN" arrived.
    void Refused(std::string_view tag);
    // A "#CFLSD" arrived with this status.
    void StatusReported(int status);
    // The exchange gave up answers a command owed: from here on it may be out
    // of step until shown otherwise.
    void OwedAnswersGivenUp();

    std::optional<Objection> FirstObjection() const;
    bool OwedAnswersWereGivenUp() const;

  private:
    void Object(Objection objection);  // lock held

    mutable std::mutex mutex_;
    bool watching_ = false;
    std::optional<Objection> first_;
    bool gaveUp_ = false;
};

}  // namespace pellion
