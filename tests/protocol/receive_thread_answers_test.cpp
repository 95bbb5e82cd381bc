// Answers matched on the receive thread itself: the waiting worker needs
// nothing of the user-interface thread to go on, finds what the answer
// carried in place when it wakes, and the matching holds up against answers
// that race the time-outs and against a close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "block/config_block.h"
#include "block/text_slot.h"
#include "protocol/command_exchange.h"
#include "protocol/frame_dispatcher.h"
#include "protocol/model_reply.h"
#include "support/scoped_config_block.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string StatusFrame(int status) {
    char text[32];
    std::snprintf(text, sizeof text, "#CFLSD\t%02X\t00\r\n", status & 0xFF);
    return text;
}

// What the radio answers to one write, and after how long.
struct Reply {
    std::vector<std::string> frames;
    std::chrono::microseconds delay{0};
};

// A receive thread of its own that hands each frame to OnLineFrame when it
// is due. What the dispatcher hands over is kept, never run: no
// user-interface thread takes part.
class ReceiveThread {
  public:
    ReceiveThread()
        : exchange_({.write = [this](const char* data,
                                     std::size_t count) { return Written(data, count); },
                     .showStatus = [](const std::string&) {},
                     .showMessage = [](const std::string&) {},
                     .setProgressPos = [](int) {},
                     .lineClearAt = {}}),
          dispatcher_(exchange_, {.sendAck = [] {},
                                  .sendFrame = [](char*) {},
                                  .sendModelReply = [] {},
                                  .sendStatusReply = [] {},
                                  .showMessage = [](const std::string&) {},
                                  .showCurrentVersion = [](const std::string&) {},
                                  .post =
                                      [this](std::function<void()>) {
                                          std::lock_guard lock(mutex_);
                                          ++handedOver_;
                                      }}),
          thread_([this] { Run(); }) {}

    ~ReceiveThread() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    CommandExchange& exchange() { return exchange_; }
    FrameDispatcher& dispatcher() { return dispatcher_; }

    // The radio's reply to each write (called inside the write).
    void setReplies(std::function<Reply(std::string_view sent)> replies) {
        std::lock_guard lock(mutex_);
        replies_ = std::move(replies);
    }

    int writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    int handedOver() const {
        std::lock_guard lock(mutex_);
        return handedOver_;
    }

  private:
    struct Due {
        Clock::time_point at;
        std::string frame;
    };

    long Written(const char* data, std::size_t count) {
        {
            std::lock_guard lock(mutex_);
            ++writes_;
            if (replies_) {
                Reply reply = replies_(std::string_view(data, count));
                const auto at = Clock::now() + reply.delay;
                for (auto& frame : reply.frames) due_.push_back({at, std::move(frame)});
            }
        }
        changed_.notify_all();
        return static_cast<long>(count);
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || !due_.empty(); });
            if (stop_) return;
            if (Clock::now() < due_.front().at) {
                changed_.wait_until(lock, due_.front().at, [this] { return stop_; });
                continue;
            }
            const std::string frame = std::move(due_.front().frame);
            due_.pop_front();
            lock.unlock();
            dispatcher_.OnLineFrame(frame);
            lock.lock();
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Due> due_;
    std::function<Reply(std::string_view)> replies_;
    int writes_ = 0;
    int handedOver_ = 0;
    bool stop_ = false;
    CommandExchange exchange_;
    FrameDispatcher dispatcher_;
    std::thread thread_;
};

// What each answer carries is in place the moment the worker wakes, with no
// user-interface thread running at all.
TEST(ReceiveThreadAnswers, WakeTheWorkerWithWhatTheyCarriedInPlace) {
    test::ScopedConfigBlock block;
    ReceiveThread line;
    line.setReplies([](std::string_view sent) -> Reply {
        if (sent.starts_with("#CVRRQ"))
            return {{"#CMDOK\r\n", "#CVRDQ\t 3.00.05 \t47\r\n", "#CMDOK\r\n"}};
        if (sent.starts_with("#CMDNR")) return {{"#CMDOK\r\n", "#CMDND\tPX417R-AIS\t00\r\n"}};
        return {{"#CMDOK\r\n", "#CFLSD\t04\t00\r\n"}};
    });
    auto& exchange = line.exchange();
    EXPECT_EQ(exchange.SendCommand("#CVRRQ\t00\r\n", "#CMDOK#CVRDQ#CMDOK", 70, 5s), 1);
    EXPECT_EQ(line.dispatcher().CurrentVersionText(), "3.00.05");

    CopyToSlot(ConfigBlock.ModelCode, "&MODEL");
    EXPECT_EQ(exchange.SendCommand("#CMDNR\tKALVESTRA\t00\r\n", "#CMDND#CMDOK", 4, 5s), 1);
    EXPECT_EQ(SlotText(ConfigBlock.ModelCode), "PX417R-AIS");
    EXPECT_EQ(ReportedModelName(), "PX417R-AIS");

    line.dispatcher().SetFlashStatus(FrameDispatcher::kNoFlashStatus);
    EXPECT_EQ(exchange.SendCommand("#CFLWR\t000000\t80\t00\r\n", "#CMDOK#CFLSD", 21, 5s), 1);
    EXPECT_EQ(line.dispatcher().FlashStatus(), 0x04);

    EXPECT_EQ(line.writes(), 3);
    EXPECT_EQ(line.handedOver(), 1) << "the version's label, and nothing else";
}

// The first send of each command is answered either at once or just after
// its time-out, when the resend has gone and is answered at once: then the
// answers of both sends race each other and the end of the resend's wait,
// and the late ones are owed. Each call succeeds, and the status it reads
// is the one its own answers carried, never a late one of the command
// before.
TEST(ReceiveThreadAnswers, AnswersRacingTheTimeOutsEachReachTheirOwnCommand) {
    constexpr auto kTimeOut = 100ms;
    constexpr int kCalls = 40;
    ReceiveThread line;
    std::mt19937 random(24);
    std::atomic<int> call{0};
    int sends = 0;  // of the call in progress; the writes come on the worker
    line.setReplies([&](std::string_view) -> Reply {
        Reply reply{{"#CMDOK\r\n", StatusFrame(call.load())}};
        const auto spread = std::chrono::microseconds(random() % 4000);
        const bool late = ++sends == 1 && random() % 2 == 0;
        reply.delay = late ? std::chrono::microseconds(kTimeOut) + 5 * spread : spread;
        return reply;
    });
    for (int k = 1; k <= kCalls; ++k) {
        call = k;
        sends = 0;
        line.dispatcher().SetFlashStatus(FrameDispatcher::kNoFlashStatus);
        const auto start = Clock::now();
        ASSERT_EQ(
            line.exchange().SendCommand("#CFLWR\t000000\t80\t00\r\n", "#CMDOK#CFLSD", k, kTimeOut),
            1)
            << "call " << k;
        EXPECT_EQ(line.dispatcher().FlashStatus(), k) << "call " << k;
        // Three sends and the owed answers' wait at the most.
        EXPECT_LT(Clock::now() - start, 4 * kTimeOut + 2s) << "call " << k;
    }
}

// A close while the worker waits and the answers are arriving: the wait
// ends at once, whatever the answers do meanwhile, and nothing more is sent.
TEST(ReceiveThreadAnswers, CloseWhileAnswersArriveEndsTheWait) {
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ReceiveThread line;
        const auto answerAfter = std::chrono::microseconds(random() % 3000);
        const auto closeAfter = std::chrono::microseconds(random() % 3000);
        // Answers to every send, and a stray request and refusal among them.
        line.setReplies([answerAfter](std::string_view) -> Reply {
            return {{"#CMDOK\r\n", "#CMDSY\r\n", "#CMDER\r\n", "#CMDOK\r\n"}, answerAfter};
        });
        std::thread closer([&] {
            std::this_thread::sleep_for(closeAfter);
            line.exchange().Close();
        });
        const auto start = Clock::now();
        const int result = line.exchange().SendCommand("#CMDSY\r\n", "#CMDOK#CMDOK", 1, 60s);
        closer.join();
        EXPECT_LT(Clock::now() - start, 10s);
        EXPECT_TRUE(result == 0 || result == 1);
        const int writes = line.writes();
        EXPECT_EQ(line.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, 60s), 0);
        EXPECT_EQ(line.writes(), writes);
    }
}

}  // namespace
}  // namespace pellion
