#pragma once

#include "HttpTransfer.h"
#include "TransferRate.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace Korvane::Client::Services::Update {

// An HttpTransfer on a network thread of its own, seen from the window's thread: the reply is read
// into the file's buffers there, and the window's thread only says what to do and reads the
// figures. Its calls are those of HttpTransfer (see there), and they take effect before they
// return: after Cancel, no byte more is appended and no handler of the exchange that was under way
// runs. The handlers run on the window's thread, always later (queued). The speed is counted here,
// on the window's tick.
//
// The thread is started by the first Begin (before it, the transfer is only told what the file
// holds) and ends with this object. While no exchange runs, the window's thread may use the
// DownloadFile as its own; while one runs, the network thread appends to it.
class NetworkTransfer
{
public:
    // `settings` and `file` outlive the transfer; `handlers` are called on this thread.
    NetworkTransfer(const DownloadSettings &settings, DownloadFile &file, HttpTransfer::Handlers handlers);
    // Cancels, and ends the thread; the transfer goes with it, on it.
    ~NetworkTransfer();
    NetworkTransfer(const NetworkTransfer &) = delete;
    NetworkTransfer &operator=(const NetworkTransfer &) = delete;

    void Resume(qint64 bytes);
    void Begin();
    void Cancel();
    void Distrust();
    void Forget();
    void SetReceived(qint64 bytes);
    void Settled(qint64 bytes);

    [[nodiscard]] qint64 Received() const { return m_transfer->Received(); }
    // Read while no exchange runs.
    [[nodiscard]] QDateTime LastModified() const { return m_transfer->LastModified(); }

    // Takes a sample of the bytes received for the speed (the window's tick).
    void Sample();
    // Bytes per second over the last few seconds.
    [[nodiscard]] double BytesPerSecond() const { return m_rate.BytesPerSecond(); }

private:
    // Runs `work` on the transfer's thread (here while there is none) and waits for it.
    void Run(const std::function<void(HttpTransfer &)> &work);
    void RunThere(const std::function<void()> &work);
    // Calls `handler` on this thread later, unless the exchange has been cancelled by then.
    void Post(std::function<void()> handler);
    // Calls `work` on the transfer's thread later, unless the exchange has been cancelled by then.
    void PostToNetwork(std::function<void(HttpTransfer &)> work);
    [[nodiscard]] static TransferRate::Clock Now();

    HttpTransfer::Handlers m_handlers;
    DownloadFile &m_file;
    // Counts Cancel: what an exchange posted before its Cancel is dropped.
    std::atomic<quint64> m_exchange = 0;
    // This thread's: the handlers are queued to it.
    QObject m_context;
    std::unique_ptr<QThread> m_thread;
    // The network thread's: the calls are queued to it.
    std::unique_ptr<QObject> m_networkContext;
    std::unique_ptr<HttpTransfer> m_transfer;

    TransferRate m_rate;
    quint64 m_startsOver = 0;
};

} // namespace Korvane::Client::Services::Update
