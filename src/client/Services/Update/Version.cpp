/*
 * Parses version text into numbers and an optional label, and orders two versions for the update
 * check. Parse splits at the first hyphen, keeps each number as its digits without leading zeros,
 * and drops zero numbers at the end. Because of this, comparison never converts text to an integer
 * and works at any length. operator<=> walks the numbers with CompareNumbers and hands ties to
 * CompareLabels, which splits labels at dots and each field into runs of digits and non-digits.
 * CheckVersion and BuiltInCurrentVersion both go through Parse, so malformed text yields Malformed
 * or no version.
 */
#include "Version.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {

bool IsAsciiDigit(QChar c)
{
    // Only ASCII digits count, not digits from other scripts.
    return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A run of digits without its leading zeros.
QStringView Significant(QStringView digits)
{
    // "007" becomes "7", and "000" becomes empty, which is how zero is represented.
    qsizetype start = 0;
    while (start < digits.size() && digits[start] == u'0') {
        ++start;
    }
    return digits.mid(start);
}

// Two numbers written in ASCII digits without leading zeros, of any length.
std::weak_ordering CompareNumbers(QStringView a, QStringView b)
{
    // Without leading zeros, the longer run is the larger number: "10" is above "9". Equal lengths
    // compare character by character, so "19" is below "21". An empty run is zero and comes below
    // any other.
    if (a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    return a.compare(b, Qt::CaseSensitive) <=> 0;
}

// The run of digits or of other characters that starts at `at`.
QStringView RunAt(QStringView field, qsizetype at)
{
    // Requires `at` < field.size(). The run extends while characters keep the same digit-or-not
    // kind as the first one.
    const bool digits = IsAsciiDigit(field[at]);
    qsizetype end = at;
    while (end < field.size() && IsAsciiDigit(field[end]) == digits) {
        ++end;
    }
    return field.mid(at, end - at);
}

// One dot-separated field of a label against another: run by run, digits as numbers and before
// any other run, other runs by their character codes; a field that is the start of the other
// comes first.
std::weak_ordering CompareLabelFields(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView runA = RunAt(a, i);
        const QStringView runB = RunAt(b, j);
        // Both runs are non-empty because the loop only runs while both fields have characters
        // left.
        const bool digitsA = IsAsciiDigit(runA[0]);
        const bool digitsB = IsAsciiDigit(runB[0]);
        std::weak_ordering order = std::weak_ordering::equivalent;
        if (digitsA && digitsB) {
            order = CompareNumbers(Significant(runA), Significant(runB));
        } else if (digitsA != digitsB) {
            // A digit run comes before a non-digit run, so "1" is below "a".
            order = digitsA ? std::weak_ordering::less : std::weak_ordering::greater;
        } else {
            order = runA.compare(runB, Qt::CaseSensitive) <=> 0;
        }
        if (order != 0) {
            return order;
        }
        i += runA.size();
        j += runB.size();
    }
    // What is left of each: the one with nothing left comes first.
    return (a.size() - i) <=> (b.size() - j);
}

std::weak_ordering CompareLabels(QStringView a, QStringView b)
{
    // No label (a release) comes after any label.
    if (a.isEmpty() || b.isEmpty()) {
        // true compares above false, so an empty label (a release) is above any label, and two
        // empty labels are equivalent.
        return a.isEmpty() <=> b.isEmpty();
    }
    const auto fieldsA = a.split(u'.');
    const auto fieldsB = b.split(u'.');
    for (qsizetype i = 0; i < fieldsA.size() && i < fieldsB.size(); ++i) {
        if (const auto order = CompareLabelFields(fieldsA[i], fieldsB[i]); order != 0) {
            return order;
        }
    }
    // With all shared fields equal, more fields come later: beta is below beta.2.
    return fieldsA.size() <=> fieldsB.size();
}

} // namespace

std::optional<Version> Version::Parse(QStringView text)
{
    if (text.isEmpty() || text.size() > MaxLength) {
        return std::nullopt;
    }
    // Only the first hyphen splits the text. Later hyphens belong to the label, where fields may
    // contain them.
    const qsizetype hyphen = text.indexOf(u'-');
    const QStringView numbers = hyphen < 0 ? text : text.left(hyphen);
    const QStringView label = hyphen < 0 ? QStringView() : text.mid(hyphen + 1);

    Version version;
    for (const QStringView number : numbers.split(u'.')) {
        // An empty field rejects "1..2", "1." and "-rc1".
        if (number.isEmpty() || !std::all_of(number.begin(), number.end(), IsAsciiDigit)) {
            return std::nullopt;
        }
        version.m_numbers.append(Significant(number).toString());
    }
    // "11.3.0" gives ["11", "3", ""] and ends as ["11", "3"]. "0" ends as an empty list, which
    // compares equal to "0.0".
    while (!version.m_numbers.isEmpty() && version.m_numbers.constLast().isEmpty()) {
        version.m_numbers.removeLast();
    }
    if (hyphen >= 0) {
        for (const QStringView field : label.split(u'.')) {
            const bool allowed = std::all_of(field.begin(), field.end(),
                [](QChar c) { return IsAsciiDigit(c) || IsAsciiLetter(c) || c == u'-'; });
            // "1.0-" gives one empty label field and is rejected here.
            if (field.isEmpty() || !allowed) {
                return std::nullopt;
            }
        }
        version.m_label = label.toString();
    }
    version.m_text = text.toString();
    return version;
}

std::weak_ordering operator<=>(const Version &a, const Version &b)
{
    for (qsizetype i = 0; i < a.m_numbers.size() || i < b.m_numbers.size(); ++i) {
        // A number past the end of either list reads as an empty view, which means zero.
        const QStringView numberA = i < a.m_numbers.size() ? QStringView(a.m_numbers[i]) : QStringView();
        const QStringView numberB = i < b.m_numbers.size() ? QStringView(b.m_numbers[i]) : QStringView();
        if (const auto order = CompareNumbers(numberA, numberB); order != 0) {
            return order;
        }
    }
    return CompareLabels(a.m_label, b.m_label);
}

VersionCheck CheckVersion(QStringView offered, const std::optional<Version> &current)
{
    const std::optional<Version> version = Version::Parse(offered);
    if (!version) {
        return VersionCheck::Malformed;
    }
    // With no current version, any well-formed offer is Newer. An equal or lower offer is
    // UpToDate.
    return !current || *version > *current ? VersionCheck::Newer : VersionCheck::UpToDate;
}

std::optional<Version> BuiltInCurrentVersion()
{
#ifdef KORVANE_CURRENT_VERSION
    return Version::Parse(QStringLiteral(KORVANE_CURRENT_VERSION));
#else
    return std::nullopt;
#endif
}

} // namespace Korvane::Client::Services::Update
