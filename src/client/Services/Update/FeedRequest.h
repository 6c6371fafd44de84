#pragma once

#include "UpdateFeed.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace Korvane::Client::Services::Update {

// Reads an update feed without waiting for it: an http or https feed through the event loop, for
// at most `timeout` in all and up to a bound (MaxFeedBytes); a local one (see ReadUpdateFeed) at
// the next turn of the event loop. The one network fetch of a feed: ReadUpdateFeed waits for it. `done` is called once, later, with the feed, or with null and one
// line that names the feed and the reason; never after the request is gone, which cancels it.
class FeedRequest final : public QObject
{
public:
    using Done = std::function<void(std::optional<UpdateFeed> feed, const QString &error)>;

    FeedRequest(QString location, std::chrono::milliseconds timeout, Done done);
    ~FeedRequest() override;

private:
    void Begin();
    void OnFinished();

    QString m_location;
    std::chrono::milliseconds m_timeout;
    Done m_done;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply *m_reply = nullptr;
    QTimer m_deadline;
    bool m_tooLarge = false;
    bool m_late = false;
};

} // namespace Korvane::Client::Services::Update
