#include "FeedReader.h"

#include "NetworkFailure.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
// A feed is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxFeedBytes = 1024 * 1024;

// The feed's bytes over the network; `url` becomes the URL after redirects.
std::optional<QByteArray> Fetch(QUrl &url, QString &reason, std::chrono::milliseconds timeout)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(timeout.count()));
    std::unique_ptr<QNetworkReply> reply(network.get(request));

    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (reply->bytesAvailable() > MaxFeedBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    loop.exec();

    if (tooLarge) {
        reason = u"larger than %1 bytes"_s.arg(MaxFeedBytes);
        return std::nullopt;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        reason = u"no answer within %1 s"_s.arg(std::chrono::duration<double>(timeout).count());
        return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError) {
        reason = DescribeNetworkFailure(*reply);
        return std::nullopt;
    }
    url = reply->url();
    return reply->readAll();
}

std::optional<QByteArray> ReadLocal(const QUrl &url, QString &reason)
{
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return std::nullopt;
    }
    if (file.size() > MaxFeedBytes) {
        reason = u"larger than %1 bytes"_s.arg(MaxFeedBytes);
        return std::nullopt;
    }
    return file.readAll();
}
} // namespace

QUrl FeedUrl(const QString &location)
{
    const QUrl url(location, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == u"http"_s || scheme == u"https"_s || scheme == u"file"_s)) {
        return url;
    }
    return QUrl::fromLocalFile(QFileInfo(location).absoluteFilePath());
}

std::optional<UpdateFeed> ReadUpdateFeed(const QString &location, QString &error, std::chrono::milliseconds timeout)
{
    QUrl url = FeedUrl(location);
    QString reason;
    const std::optional<QByteArray> bytes = url.isLocalFile() ? ReadLocal(url, reason) : Fetch(url, reason, timeout);
    if (!bytes) {
        error = u"cannot read the update feed %1: %2"_s.arg(location, reason);
        return std::nullopt;
    }
    std::optional<UpdateFeed> feed = UpdateFeed::Parse(*bytes, url, reason);
    if (!feed) {
        error = u"the update feed %1 is malformed: %2"_s.arg(location, reason);
    }
    return feed;
}

} // namespace Korvane::Client::Services::Update
