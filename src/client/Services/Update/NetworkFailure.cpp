/*
 * Turns a finished QNetworkReply into a line for the user. Connection, TLS, redirect and proxy
 * errors are matched by Qt's error code and named with the host and port or the URL. Any other
 * error falls back to the HTTP status when the server answered 400 or above, and otherwise to Qt's
 * own errorString. DescribeHttpStatus reads the status line from the reply's attributes and is
 * reused for that fallback.
 */
#include "NetworkFailure.h"

#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
QString HostAndPort(const QUrl &url)
{
    const int port = url.port(url.scheme() == u"https"_s ? 443 : 80);
    return u"%1:%2"_s.arg(url.host()).arg(port);
}
} // namespace

QString DescribeHttpStatus(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status attribute means no response headers arrived (the connection itself failed), so
    // there is no status to describe.
    if (!status.isValid()) {
        return {};
    }
    const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // A reply without a reason phrase (as over HTTP/2) gives "HTTP 404" alone.
    return reason.isEmpty() ? u"HTTP %1"_s.arg(status.toInt()) : u"HTTP %1 %2"_s.arg(status.toInt()).arg(reason);
}

QString DescribeNetworkFailure(const QNetworkReply &reply)
{
    const QUrl url = reply.url();
    switch (reply.error()) {
    case QNetworkReply::NoError:
        return {};
    case QNetworkReply::ConnectionRefusedError:
        return u"connection refused by %1"_s.arg(HostAndPort(url));
    case QNetworkReply::HostNotFoundError:
        return u"host %1 not found"_s.arg(url.host());
    case QNetworkReply::RemoteHostClosedError:
        return u"connection closed by %1"_s.arg(HostAndPort(url));
    case QNetworkReply::TimeoutError:
        return u"connection to %1 timed out"_s.arg(HostAndPort(url));
    case QNetworkReply::SslHandshakeFailedError:
        return u"TLS error with %1: %2"_s.arg(url.host(), reply.errorString());
    case QNetworkReply::InsecureRedirectError:
        // The reply's URL is already the refused target; the request holds where it came from.
        return u"redirect from %1 to %2 refused: it leaves https for a less secure scheme"_s.arg(
            reply.request().url().toDisplayString(), url.toDisplayString());
    case QNetworkReply::TooManyRedirectsError:
        return u"too many redirects from %1"_s.arg(url.toDisplayString());
    // The proxy's own answers: said as the proxy's, never naming it (its URL may hold credentials).
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return u"the proxy refused its credentials for %1"_s.arg(url.toDisplayString());
    case QNetworkReply::ProxyConnectionRefusedError:
        return u"connection refused by the proxy for %1"_s.arg(url.toDisplayString());
    case QNetworkReply::ProxyNotFoundError:
        return u"the proxy for %1 was not found"_s.arg(url.toDisplayString());
    default:
        break;
    }
    const QString status = DescribeHttpStatus(reply);
    const int code = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An invalid status converts to 0, so a connection-level error, like a 3xx status, falls
    // through to errorString.
    if (code >= 400) {
        return u"the server answered %1 for %2"_s.arg(status, url.toDisplayString());
    }
    return reply.errorString();
}

} // namespace Korvane::Client::Services::Update
