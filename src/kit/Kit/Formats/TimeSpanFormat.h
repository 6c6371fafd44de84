#pragma once

#include "TimeSpan.h"

#include <QLocale>
#include <QString>
#include <QStringView>

namespace Korvane::Kit {

// A time span as text with a custom pattern, the way composite formats write it:
//   d…dddddddd  days, at least as many digits as letters
//   h, hh       hours of the day (0–23);  m, mm  minutes;  s, ss  seconds
//   H, HH       whole hours, the days counted in (49 for 2 days 1 hour): not a letter of the
//               usual time-span patterns, ours for a time left that may run past a day
//   f…fffffff   fractions of a second, as many digits as letters (truncated)
//   \c          the character c itself;  'text' or "text"  literal text
// Components are those of a clock, without the sign, and nothing rounds up: 1 min 5.9 s with
// "mm\:ss" gives "01:05", 1 h 2 min 3 s gives "02:03". An empty pattern or "c" gives the
// constant form "[-][d.]hh:mm:ss[.fffffff]". A pattern with any other letter, a lone backslash or
// an unclosed quote is not a time-span pattern and gives "".
// A custom pattern writes its numbers in the locale's digits; the constant form is invariant.
[[nodiscard]] QString FormatTimeSpan(TimeSpan span, QStringView pattern, const QLocale &locale = QLocale::c());

// Lets CompositeFormat, and so `StringFormat.format` in QML, format Kit::TimeSpan values with the
// patterns above. ConfigureQmlEngine does it; calling it again changes nothing.
void RegisterTimeSpanFormatter();

} // namespace Korvane::Kit
