#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace Korvane::Client::Services::Update {

// The Content-Range header of a partial answer (206): "bytes <first>-<last>/<total>", the total
// "*" when the server does not know it. The header comes from the network: every number must fit
// 64 bits, and the range must lie within the total.
struct ContentRange
{
    qint64 first = 0;
    qint64 last = 0;
    // -1 when the server wrote "*".
    qint64 total = -1;

    // The range `value` names; nothing when it is not a well-formed byte range.
    [[nodiscard]] static std::optional<ContentRange> Parse(QByteArrayView value);
};

} // namespace Korvane::Client::Services::Update
