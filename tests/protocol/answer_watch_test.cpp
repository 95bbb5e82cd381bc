// The watch over the write's span: the first refusal or error status it
// sees, whichever command it reaches, and the answers given up in the span.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/answer_watch.h"
#include "scripted_peer.h"

namespace pellion {
namespace {

using Objection = AnswerWatch::Objection;

std::string Describe(const std::optional<Objection>& o) {
    if (!o) return "none";
    return o->refusal.empty() ? "status " + std::to_string(o->status) : o->refusal;
}

TEST(AnswerWatch, KeepsTheFirstObjectionOfTheSpan) {
    struct Case {
        const char* what;
        std::string steps;  // b begin, e end, r/u refusal, 0-9 status, g give-up
        std::string first;
        bool gaveUp;
    };
    const std::vector<Case> cases = {
        {"ready and busy object to nothing", "b0101", "none", false},
        {"an error status", "b014", "status 4", false},
        {"the first one stays", "b4r", "status 4", false},
        {"a refusal first", "bu4", "#CMDUN", false},
        {"nothing is watched before the span", "r4gb0", "none", false},
        {"nor after it, but what it saw stays", "bge4r", "none", true},
        {"a new span forgets the last", "b4gbr", "#CMDER", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerWatch watch;
        for (const char step : c.steps) {
            switch (step) {
                case 'b':
                    watch.Begin();
                    break;
                case 'e':
                    watch.End();
                    break;
                case 'r':
                    watch.Refused("#CMDER");
                    break;
                case 'u':
                    watch.Refused("#CMDUN");
                    break;
                case 'g':
                    watch.OwedAnswersGivenUp();
                    break;
                default:
                    watch.StatusReported(step - '0');
            }
        }
        EXPECT_EQ(Describe(watch.FirstObjection()), c.first);
        EXPECT_EQ(watch.OwedAnswersWereGivenUp(), c.gaveUp);
    }
}

// The dispatcher feeds it on the receive thread whether or not a command
// awaits the frame.
TEST(AnswerWatch, IsFedByTheDispatcherWithNoCommandWaiting) {
    test::ScriptedPeer peer({}, test::Delivery::ReceiveThread);
    AnswerWatch& watch = peer.exchange().answerWatch();
    watch.Begin();
    peer.Inject("#CFLSD\t01\t00\r\n");
    peer.Inject("#CMDOK\r\n");
    peer.WaitIdle();
    EXPECT_FALSE(watch.FirstObjection());
    peer.Inject("#CFLSD\t0a\t00\r\n");
    peer.Inject("#CMDER\r\n");
    peer.WaitIdle();
    EXPECT_EQ(Describe(watch.FirstObjection()), "status 10");

    watch.Begin();
    peer.Inject("#CMDUN\r\n");
    peer.WaitIdle();
    EXPECT_EQ(Describe(watch.FirstObjection()), "#CMDUN");
}

}  // namespace
}  // namespace pellion
