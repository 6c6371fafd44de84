#pragma once

#include <QString>

namespace Korvane::Client::Services::Update {

// Text from outside (a feed, a server, the file system) made fit to show on one line: control
// characters become spaces; format characters (the bidirectional overrides and isolates that
// would show "1.0.21" as "12.0.1", zero-width characters) and unpaired surrogates go; beyond
// `maxLength` characters the middle gives way to "…". The views draw it as plain text besides.
[[nodiscard]] QString OneLine(const QString &text, qsizetype maxLength = 1000);

} // namespace Korvane::Client::Services::Update
