#include "serial/port_thread.h"

#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <utility>

namespace pellion {
namespace {

// One job's progress, shared between the caller and the job.
struct Ticket {
    enum class State { Waiting, Running, Done, Abandoned, Dropped };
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

// Marks a job that was thrown away unrun (its loop ended first), so that
// nobody waits for it forever.
struct DropGuard {
    explicit DropGuard(std::shared_ptr<Ticket> t) : ticket(std::move(t)) {}
    DropGuard(const DropGuard&) = delete;
    DropGuard& operator=(const DropGuard&) = delete;
    std::shared_ptr<Ticket> ticket;
    ~DropGuard() {
        std::lock_guard lock(ticket->mutex);
        if (ticket->state == Ticket::State::Waiting) {
            ticket->state = Ticket::State::Dropped;
            ticket->changed.notify_all();
        }
    }
};

std::function<void()> TicketedJob(const std::function<void()>& job,
                                  const std::shared_ptr<Ticket>& ticket) {
    auto guard = std::make_shared<DropGuard>(ticket);
    return [job, ticket, guard] {
        {
            std::lock_guard lock(ticket->mutex);
            if (ticket->state != Ticket::State::Waiting) return;  // abandoned
            ticket->state = Ticket::State::Running;
        }
        job();
        ticket->Set(Ticket::State::Done);
    };
}

}  // namespace

PortThread::PortThread(const char* name)
    : thread_(std::make_unique<QThread>()), context_(std::make_unique<QObject>()) {
    thread_->setObjectName(QString::fromLatin1(name));
    context_->moveToThread(thread_.get());
    thread_->start();
    Call([this] { systemId_ = static_cast<std::uint32_t>(::gettid()); });
}

PortThread::~PortThread() {
    Stop();
    thread_->wait();
    // The loop has ended: nothing runs on context_ any more, so it may go
    // from here; jobs still queued for it are dropped with it.
    context_.reset();
}

bool PortThread::Post(std::function<void()> job) {
    std::lock_guard lock(acceptMutex_);
    if (!accepting_) return false;
    return QMetaObject::invokeMethod(context_.get(), std::move(job), Qt::QueuedConnection);
}

bool PortThread::Call(const std::function<void()>& job) {
    return CallBefore(job, std::chrono::steady_clock::time_point::max());
}

bool PortThread::CallBefore(const std::function<void()>& job,
                            std::chrono::steady_clock::time_point deadline) {
    if (IsCurrent()) {
        job();
        return true;
    }
    auto ticket = std::make_shared<Ticket>();
    if (!Post(TicketedJob(job, ticket))) return false;

    std::unique_lock lock(ticket->mutex);
    const auto started = [&] { return ticket->state != Ticket::State::Waiting; };
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        ticket->changed.wait(lock, started);
    } else if (!ticket->changed.wait_until(lock, deadline, started)) {
        ticket->state = Ticket::State::Abandoned;
        return false;
    }
    ticket->changed.wait(lock, [&] { return ticket->state != Ticket::State::Running; });
    return ticket->state == Ticket::State::Done;
}

void PortThread::Stop() {
    {
        std::lock_guard lock(acceptMutex_);
        if (!accepting_) return;
        accepting_ = false;
        // Queued behind every job taken so far, so those still run.
        QThread* thread = thread_.get();
        QMetaObject::invokeMethod(
            context_.get(), [thread] { thread->quit(); }, Qt::QueuedConnection);
    }
    if (!IsCurrent()) thread_->wait();
}

bool PortThread::IsCurrent() const {
    return QThread::currentThread() == thread_.get();
}

}  // namespace pellion
