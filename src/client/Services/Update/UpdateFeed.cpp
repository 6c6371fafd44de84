/*
 * Turns the bytes of an update feed into an UpdateFeed, or into one line of error naming the field
 * that failed, and rebuilds the text the feed signature covers. Parse checks the fields in a fixed
 * order (JSON shape, version, url, size, sha256, then the two optional signatures) and stops at
 * the first failure, so `error` names only that one. CanonicalForm writes the url as the feed
 * spelled it, not the resolved one, so the signed text does not depend on where the feed was read
 * from.
 */
#include "UpdateFeed.h"

#include "Version.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
// JSON numbers are doubles: sizes beyond 2^53 would lose their last digits.
constexpr double LargestExactSize = 9007199254740992.0;
} // namespace

std::optional<UpdateFeed> UpdateFeed::Parse(const QByteArray &json, const QUrl &feedUrl, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The offset counts bytes into `json`, where the parser stopped.
        error = u"not JSON (%1 at offset %2)"_s.arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        error = u"not a JSON object"_s;
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    UpdateFeed feed;

    feed.version = object.value(u"version"_s).toString();
    // A value that is absent or not a string reads as empty, so both cases land here, as does text
    // that is only whitespace.
    if (feed.version.trimmed().isEmpty()) {
        error = u"\"version\" is missing or not a text"_s;
        return std::nullopt;
    }
    // Shown in the header and the toast: a version (see Version.h), nothing that could pass for
    // markup, hide a control character or turn the text around.
    if (!Version::Parse(feed.version)) {
        error = u"\"version\" is not a version (numbers separated by dots, such as 11.2.6 or 12.0.0-rc1)"_s;
        return std::nullopt;
    }

    const QString url = object.value(u"url"_s).toString();
    feed.urlText = url;
    feed.fileUrl = feedUrl.resolved(QUrl(url, QUrl::StrictMode));
    if (url.isEmpty() || !feed.fileUrl.isValid()
        || (feed.fileUrl.scheme() != u"http"_s && feed.fileUrl.scheme() != u"https"_s)
        || feed.fileUrl.host().isEmpty()) {
        error = u"\"url\" is missing or not an http or https URL"_s;
        return std::nullopt;
    }

    const double size = object.value(u"size"_s).toDouble(-1);
    if (!(size > 0 && size <= LargestExactSize && std::floor(size) == size)) {
        error = u"\"size\" is missing or not a positive whole number"_s;
        return std::nullopt;
    }
    feed.size = qint64(size);

    const QString sha256 = object.value(u"sha256"_s).toString();
    feed.sha256 = QByteArray::fromHex(sha256.toLatin1());
    // Length 64 and 32 decoded bytes are not enough on their own. The round trip through toHex
    // must also give back the text in lower case, so upper-case digits pass and any non-hex
    // character fails.
    if (sha256.size() != 64 || feed.sha256.size() != 32 || feed.sha256.toHex() != sha256.toLower().toLatin1()) {
        error = u"\"sha256\" is missing or not 64 hexadecimal digits"_s;
        return std::nullopt;
    }

    // Each key is paired with the member it fills. An absent key leaves that member empty. A
    // present key whose value is not a string reads as empty text and fails the 64-byte check.
    for (const auto &[key, field] : { std::pair { u"signature"_s, &UpdateFeed::signature },
             std::pair { u"feedSignature"_s, &UpdateFeed::feedSignature } }) {
        if (!object.contains(key)) {
            continue;
        }
        const auto decoded = QByteArray::fromBase64Encoding(
            object.value(key).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != 64) {
            error = u"\"%1\" is not the base64 form of 64 bytes"_s.arg(key);
            return std::nullopt;
        }
        feed.*field = decoded.decoded;
    }
    return feed;
}

QByteArray UpdateFeed::CanonicalForm() const
{
    // For version 11.3.0, url "a.tar.xz" and size 10 this gives "korvane-feed
    // 1\n11.3.0\na.tar.xz\n10\n" followed by the 64 lower-case hex digits and "\n".
    return "korvane-feed 1\n" + version.toUtf8() + '\n' + urlText.toUtf8() + '\n' + QByteArray::number(size) + '\n'
        + sha256.toHex() + '\n';
}

} // namespace Korvane::Client::Services::Update
