#pragma once

#include <QStringList>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace Korvane::Client::Services::Update {

// A release's version as a feed or the command line gives it: numbers separated by dots, and
// optionally a hyphen and a pre-release label.
//
//     11.2.10    11.3    12.0.0-rc1    2.0-beta.2
//
// Versions compare number by number, as numbers (11.2.10 is above 11.2.9), a missing number
// counting as 0 (11.3 equals 11.3.0). A version with a label comes before the same version
// without one (12.0.0-rc1 < 12.0.0); two labels compare dot-separated part by part, runs of
// digits as numbers and other runs by their ASCII codes (rc2 < rc10, alpha < beta < rc), and a
// label that is the start of another comes first (beta < beta.2).
// Only ASCII digits, letters, dots and hyphens, in that shape and at most MaxLength characters,
// make a version; anything else ("not a version", " 1.0", "1..2", "v1.0", "1.0+build") does not.
class Version
{
public:
    static constexpr qsizetype MaxLength = 64;

    // The version `text` spells; empty when it is not one.
    [[nodiscard]] static std::optional<Version> Parse(QStringView text);

    // The text it was read from.
    [[nodiscard]] const QString &ToString() const { return m_text; }

    // Equal versions may be spelled differently (11.3 and 11.03.0), hence a weak ordering.
    friend std::weak_ordering operator<=>(const Version &a, const Version &b);
    friend bool operator==(const Version &a, const Version &b) { return (a <=> b) == 0; }

private:
    Version() = default;

    QString m_text;
    // The numbers as digits without leading zeros ("" for 0), so that any length compares; the
    // zeros at the end are dropped, so that 11.3 and 11.3.0 match.
    QStringList m_numbers;
    // Empty for a release.
    QString m_label;
};

// How an offered version stands against the one installed.
enum class VersionCheck {
    Newer, // worth downloading
    UpToDate, // the same or older: nothing to download
    Malformed, // the offer is not a version
};

// Whether `offered` (a feed's version) is newer than `current`; with no current version every
// well-formed offer is newer.
[[nodiscard]] VersionCheck CheckVersion(QStringView offered, const std::optional<Version> &current);

// The version the program was configured to stand for (KORVANE_CURRENT_VERSION); empty when none
// was configured.
[[nodiscard]] std::optional<Version> BuiltInCurrentVersion();

} // namespace Korvane::Client::Services::Update
