#pragma once

#include <QString>

class QNetworkReply;

namespace Korvane::Client::Services::Update {

// Why a finished reply failed, in words for the user ("connection refused by example.org:443",
// "the server answered HTTP 404 Not Found"); empty when it did not.
[[nodiscard]] QString DescribeNetworkFailure(const QNetworkReply &reply);

// The HTTP status of a reply that has its headers, as "HTTP 404 Not Found"; empty before them.
[[nodiscard]] QString DescribeHttpStatus(const QNetworkReply &reply);

} // namespace Korvane::Client::Services::Update
