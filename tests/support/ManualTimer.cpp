#include "ManualTimer.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <optional>

namespace Korvane::Kit {

struct ManualTimer::Waiter
{
    std::mutex mutex;
    std::condition_variable doneWait;
    bool done = false;
    bool fired = false;

    void Finish()
    {
        const std::lock_guard lock(mutex);
        done = true;
        doneWait.notify_all();
    }

    bool Wait()
    {
        std::unique_lock lock(mutex);
        doneWait.wait(lock, [this] { return done; });
        return fired;
    }
};

ManualTimer::~ManualTimer()
{
    if (m_clock) {
        m_clock->Forget(this);
    }
}

void ManualTimer::Start()
{
    if (!m_enabled.exchange(true)) {
        m_elapsed = 0;
    }
}

bool ManualTimer::Fire()
{
    return OnItsThread() ? FireHere() : PostFire()->Wait();
}

bool ManualTimer::FireHere()
{
    if (!m_enabled) {
        return false;
    }
    m_elapsed = 0;
    m_tick.Raise();
    return true;
}

bool ManualTimer::OnItsThread() const
{
    return m_context.thread() == QThread::currentThread();
}

std::shared_ptr<ManualTimer::Waiter> ManualTimer::PostFire()
{
    auto waiter = std::make_shared<Waiter>();
    // Finished when the queued call goes, whether it ran or the timer went first.
    const std::shared_ptr<void> finish(nullptr, [waiter](void *) { waiter->Finish(); });
    QMetaObject::invokeMethod(
        &m_context, [this, waiter, finish] { waiter->fired = FireHere(); }, Qt::QueuedConnection);
    return waiter;
}

ManualClock::ManualClock()
    : m_override([this] { return MakeTimer(); })
    , m_time([this] { return Now(); })
{
}

ManualClock::~ManualClock()
{
    const std::lock_guard lock(m_mutex);
    for (ManualTimer *timer : m_timers) {
        timer->m_clock = nullptr;
    }
}

std::unique_ptr<IDispatcherTimer> ManualClock::MakeTimer()
{
    auto timer = std::make_unique<ManualTimer>();
    timer->m_clock = this;
    const std::lock_guard lock(m_mutex);
    m_timers.push_back(timer.get());
    return timer;
}

void ManualClock::Forget(ManualTimer *timer)
{
    const std::lock_guard lock(m_mutex);
    std::erase(m_timers, timer);
}

void ManualClock::Advance(TimeSpan by)
{
    const auto ticking = [](const ManualTimer *timer) {
        return timer->IsEnabled() && timer->Interval() > TimeSpan::Zero();
    };
    TimeSpan left = by;
    std::unique_lock lock(m_mutex);
    while (left > TimeSpan::Zero()) {
        // The timer due first; ties go to the one made first.
        std::optional<TimeSpan> step;
        for (const ManualTimer *timer : m_timers) {
            if (ticking(timer)) {
                const TimeSpan due = timer->Interval() - timer->Elapsed();
                step = step ? std::min(*step, due) : due;
            }
        }
        if (!step || *step > left) {
            break;
        }
        // Every ticking timer sees the step go by before any of them fires, so handlers that
        // start other timers find time already counted.
        std::vector<ManualTimer *> due;
        for (ManualTimer *timer : m_timers) {
            if (ticking(timer)) {
                timer->m_elapsed = timer->m_elapsed + step->Ticks();
                if (timer->Elapsed() >= timer->Interval()) {
                    due.push_back(timer);
                }
            }
        }
        m_now = m_now + step->Ticks();
        left = left - *step;
        for (ManualTimer *timer : due) {
            // A handler may have stopped or destroyed a timer due at the same moment. One of
            // another thread is destroyed there, so its tick is queued before the lock goes.
            if (std::find(m_timers.begin(), m_timers.end(), timer) == m_timers.end()) {
                continue;
            }
            if (timer->OnItsThread()) {
                lock.unlock();
                timer->FireHere();
            } else {
                const std::shared_ptr<ManualTimer::Waiter> waiter = timer->PostFire();
                lock.unlock();
                waiter->Wait();
                // What the tick queued here comes before whatever is due later.
                QCoreApplication::sendPostedEvents();
            }
            lock.lock();
        }
    }
    for (ManualTimer *timer : m_timers) {
        if (ticking(timer)) {
            timer->m_elapsed = timer->m_elapsed + left.Ticks();
        }
    }
    m_now = m_now + left.Ticks();
}

} // namespace Korvane::Kit
