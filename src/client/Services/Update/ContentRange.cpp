#include "ContentRange.h"

#include <limits>

namespace Korvane::Client::Services::Update {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

// The decimal number at `at`, moving `at` past it; nothing when there is no digit there or the
// number does not fit 64 bits.
std::optional<qint64> Number(QByteArrayView text, qsizetype &at)
{
    const qsizetype start = at;
    qint64 value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // value*10+digit stays within the maximum exactly when value ≤ (max−digit)/10. With max
        // 9223372036854775807 and digit 8, any value above 922337203685477579 is rejected.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    // When no digit was read, `at` is still at `start` and the result is empty.
    return at > start ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<ContentRange> ContentRange::Parse(QByteArrayView value)
{
    const QByteArrayView text = value.trimmed();
    constexpr QByteArrayView Unit = "bytes";
    if (!text.startsWith(Unit)) {
        return std::nullopt;
    }
    qsizetype at = Unit.size();
    const qsizetype unitEnd = at;
    while (at < text.size() && IsSpace(text[at])) {
        ++at;
    }
    // Rejects "bytes0-1/2", where no blank separates the unit from the range.
    if (at == unitEnd) {
        return std::nullopt;
    }
    ContentRange range;
    const std::optional<qint64> first = Number(text, at);
    if (!first || at >= text.size() || text[at++] != '-') {
        return std::nullopt;
    }
    const std::optional<qint64> last = Number(text, at);
    if (!last || at >= text.size() || text[at++] != '/') {
        return std::nullopt;
    }
    // "*" counts only as the very last character. The total then stays -1.
    if (at + 1 == text.size() && text[at] == '*') {
        ++at;
    } else {
        const std::optional<qint64> total = Number(text, at);
        // A last byte at or past the total cannot lie within it.
        if (!total || *last >= *total) {
            return std::nullopt;
        }
        range.total = *total;
    }
    if (at != text.size() || *first > *last) {
        return std::nullopt;
    }
    range.first = *first;
    range.last = *last;
    return range;
}

} // namespace Korvane::Client::Services::Update
