/*
 * Runs an HttpTransfer on a network thread of its own while the owner's thread drives it. Before
 * the first Begin, each call runs here directly; after it, each call is queued to the network
 * thread and this thread blocks until it has run. The transfer's handlers come back as queued
 * posts to m_context. Each post is stamped with the exchange counter that Cancel bumps, so
 * anything queued for a cancelled exchange is dropped when it arrives. The destructor destroys the
 * transfer on its own thread before that thread stops.
 */
#include "NetworkTransfer.h"

#include <Kit/Timing/SteadyTime.h>

#include <QThread>

#include <condition_variable>
#include <mutex>

namespace Korvane::Client::Services::Update {

NetworkTransfer::NetworkTransfer(const DownloadSettings &settings, DownloadFile &file, HttpTransfer::Handlers handlers)
    : m_handlers(std::move(handlers))
    , m_file(file)
    , m_transfer(std::make_unique<HttpTransfer>(settings, file,
          HttpTransfer::Handlers {
              .message = [this](const QString &message) { Post([this, message] { m_handlers.message(message); }); },
              .complete = [this] { Post([this] { m_handlers.complete(); }); },
              .failed =
                  [this](const QString &reason, PartialBytes bytes) {
                      // These inner handlers fire on the network thread. Each one is re-posted, so
                      // m_handlers always run on this object's thread, after the transfer has
                      // returned.
                      Post([this, reason, bytes] { m_handlers.failed(reason, bytes); });
                  } }))
{
    // What the file's writer says is the transfer's, on its thread. Room is posted there straight
    // from the writer's threads (see Begin, which makes the thread before anything is read).
    m_file.SetWriteHandlers({},
        [this](const QString &error) {
            // Queued rather than called: the writer's thread reports the failure, and it is
            // dropped if the exchange was cancelled meanwhile.
            PostToNetwork([error](HttpTransfer &transfer) { transfer.OnWriteFailed(error); });
        });
}

NetworkTransfer::~NetworkTransfer()
{
    // Cancel comes first, so no handler of the running exchange is delivered. The file's handlers
    // are then cleared, so no writer thread reaches this object after it is gone.
    Cancel();
    m_file.SetWriteHandlers({}, {});
    m_file.SetRoomPoster({});
    if (!m_thread) {
        return;
    }
    // The transfer's timers and network are the thread's, and go on it.
    RunThere([this] { m_transfer.reset(); });
    m_thread->quit();
    m_thread->wait();
    m_networkContext.reset();
}

void NetworkTransfer::Resume(qint64 bytes)
{
    Run([bytes](HttpTransfer &transfer) { transfer.Resume(bytes); });
    // Copying the count now means Sample resets the rate only on a later start-over.
    m_startsOver = m_transfer->StartsOver();
    m_rate.Reset(Now(), Received());
}

void NetworkTransfer::Begin()
{
    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("network"));
        m_networkContext = std::make_unique<QObject>();
        // Work queued to this object runs on the new thread; RunThere and PostToNetwork depend on
        // this.
        m_networkContext->moveToThread(m_thread.get());
        m_thread->start();
        // A buffer that comes free wakes this thread's transfer itself, not by way of the window's.
        m_file.SetRoomPoster([this, context = m_networkContext.get()] {
            QMetaObject::invokeMethod(
                context,
                [this] {
                    // The destructor resets m_transfer on this thread, and a room post already
                    // queued behind that reset finds null.
                    if (m_transfer) {
                        m_transfer->OnRoom();
                    }
                },
                Qt::QueuedConnection);
        });
    }
    Run([](HttpTransfer &transfer) { transfer.Begin(); });
}

void NetworkTransfer::Cancel()
{
    Run([](HttpTransfer &transfer) { transfer.Cancel(); });
    // What the exchange posted before it ended is dropped.
    ++m_exchange;
}

void NetworkTransfer::Distrust()
{
    Run([](HttpTransfer &transfer) { transfer.Distrust(); });
}

void NetworkTransfer::Forget()
{
    Run([](HttpTransfer &transfer) { transfer.Forget(); });
}

void NetworkTransfer::SetReceived(qint64 bytes)
{
    Run([bytes](HttpTransfer &transfer) { transfer.SetReceived(bytes); });
}

void NetworkTransfer::Settled(qint64 bytes)
{
    Run([bytes](HttpTransfer &transfer) { transfer.Settled(bytes); });
}

void NetworkTransfer::Sample()
{
    const quint64 startsOver = m_transfer->StartsOver();
    // For example, if StartsOver went from 2 to 3 since the last tick, the rate restarts from the
    // current count instead of adding a sample that fell.
    if (startsOver != m_startsOver) {
        // The file started over: the speed counts from here.
        m_startsOver = startsOver;
        m_rate.Reset(Now(), Received());
        return;
    }
    m_rate.Add(Now(), Received());
}

void NetworkTransfer::Run(const std::function<void(HttpTransfer &)> &work)
{
    if (!m_thread) {
        work(*m_transfer);
        return;
    }
    // Capturing `work` by reference holds only because RunThere waits until it has run.
    RunThere([&] { work(*m_transfer); });
}

void NetworkTransfer::RunThere(const std::function<void()> &work)
{
    std::mutex mutex;
    std::condition_variable doneWait;
    bool done = false;
    // This must not be called from the network thread itself, since the queued lambda would never
    // run while this waits.
    QMetaObject::invokeMethod(
        m_networkContext.get(),
        [&] {
            work();
            const std::lock_guard lock(mutex);
            done = true;
            doneWait.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex);
    // The predicate guards against spurious wakeups. Setting `done` under the lock means the
    // notify cannot be missed.
    doneWait.wait(lock, [&] { return done; });
}

void NetworkTransfer::Post(std::function<void()> handler)
{
    QMetaObject::invokeMethod(
        &m_context,
        [this, exchange = m_exchange.load(), handler = std::move(handler)] {
            // The exchange is read when the post is made. A Cancel in between makes the two
            // differ, and the handler is skipped.
            if (exchange == m_exchange.load()) {
                handler();
            }
        },
        Qt::QueuedConnection);
}

void NetworkTransfer::PostToNetwork(std::function<void(HttpTransfer &)> work)
{
    if (!m_thread) {
        work(*m_transfer);
        return;
    }
    QMetaObject::invokeMethod(
        m_networkContext.get(),
        [this, exchange = m_exchange.load(), work = std::move(work)] {
            // This also skips the work once the destructor has reset the transfer.
            if (exchange == m_exchange.load() && m_transfer) {
                work(*m_transfer);
            }
        },
        Qt::QueuedConnection);
}

TransferRate::Clock NetworkTransfer::Now()
{
    // Uses the kit's steady clock, truncated to whole milliseconds, so a test's manual clock
    // drives the speed too.
    return TransferRate::Clock(Kit::SteadyNow().Ticks() / Kit::TimeSpan::TicksPerMillisecond);
}

} // namespace Korvane::Client::Services::Update
