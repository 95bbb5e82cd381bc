#include "serial/port_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <memory>
#include <utility>

namespace pellion {
namespace {

// One job's progress, shared between the caller and the job.
struct Ticket {
    enum class State { Waiting, Done, Dropped };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Waiting;

    void Set(State next) {
        {
            std::lock_guard lock(mutex);
            state = next;
        }
        changed.notify_all();
    }
};

// Marks a job that was thrown away unrun, so that nobody waits for it forever.
struct DropGuard {
    explicit DropGuard(std::shared_ptr<Ticket> t) : ticket(std::move(t)) {}
    DropGuard(const DropGuard&) = delete;
    DropGuard& operator=(const DropGuard&) = delete;
    ~DropGuard() {
        std::lock_guard lock(ticket->mutex);
        if (ticket->state == Ticket::State::Waiting) {
            ticket->state = Ticket::State::Dropped;
            ticket->changed.notify_all();
        }
    }
    std::shared_ptr<Ticket> ticket;
};

std::function<void()> TicketedJob(const std::function<void()>& job,
                                  const std::shared_ptr<Ticket>& ticket) {
    auto guard = std::make_shared<DropGuard>(ticket);
    return [job, ticket, guard] {
        job();
        ticket->Set(Ticket::State::Done);
    };
}

}  // namespace

// Receives the wake-up events and runs the queue on the thread. Qt's own
// event() hands the QEvent::User wake-ups to customEvent(); the event object
// itself is never read here, because it crossed threads under Qt's internal
// lock, which ThreadSanitizer cannot see (the jobs cross under mutex_).
class PortThread::Waker : public QObject {
  public:
    explicit Waker(PortThread& owner) : owner_(owner) {}

  protected:
    void customEvent(QEvent*) override { owner_.RunQueued(); }

  private:
    PortThread& owner_;
};

PortThread::PortThread(const char* name) {
    thread_ = std::thread([this, name] { Run(name); });
    std::unique_lock lock(mutex_);
    started_.wait(lock, [this] { return running_; });
}

PortThread::~PortThread() {
    Stop();
    // Only reached on the thread itself by misuse; letting it run out beats
    // std::terminate.
    if (thread_.joinable()) thread_.detach();
}

void PortThread::Run(const char* name) {
    pthread_setname_np(pthread_self(), name);
    QEventLoop loop;
    Waker waker(*this);
    loop_ = &loop;
    {
        std::lock_guard lock(mutex_);
        id_ = std::this_thread::get_id();
        systemId_ = static_cast<std::uint32_t>(::gettid());
        waker_ = &waker;
        running_ = true;
    }
    started_.notify_all();

    // Jobs run only from inside exec(): a quit() before exec() starts would
    // be forgotten by it.
    loop.exec();

    std::deque<std::function<void()>> unrun;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        waker_ = nullptr;
        unrun.swap(jobs_);
    }
    unrun.clear();  // their callers learn that they were dropped
}

void PortThread::RunQueued() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

bool PortThread::Post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!accepting_ || !running_) return false;
    jobs_.push_back(std::move(job));
    // Qt owns and deletes a posted event.
    QCoreApplication::postEvent(waker_, new QEvent(QEvent::User));
    return true;
}

bool PortThread::Call(const std::function<void()>& job) {
    if (IsCurrent()) {
        job();
        return true;
    }
    auto ticket = std::make_shared<Ticket>();
    if (!Post(TicketedJob(job, ticket))) return false;

    std::unique_lock lock(ticket->mutex);
    ticket->changed.wait(lock, [&] {
        return ticket->state == Ticket::State::Done || ticket->state == Ticket::State::Dropped;
    });
    return ticket->state == Ticket::State::Done;
}

void PortThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (accepting_ && running_) {
            // Queued behind every job taken so far, so those still run.
            jobs_.push_back([this] { loop_->quit(); });
            QCoreApplication::postEvent(waker_, new QEvent(QEvent::User));
        }
        accepting_ = false;
    }
    if (!IsCurrent() && thread_.joinable()) thread_.join();
}

}  // namespace pellion
