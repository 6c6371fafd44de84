#pragma once

#include <QString>
#include <QUrl>

namespace Korvane::Client::Services::Update {

// The name a downloaded file gets from the last segment of its URL's path, made safe to create
// in a directory: no directory parts, no control characters, no leading dot, no reserved
// character, no name Windows keeps for a device ("_nul.bin", not "nul.bin"); "download" when
// nothing is left.
[[nodiscard]] QString SafeFileName(const QUrl &url);

// `directory`/`name` when nothing has that name (a link that leads nowhere counts as a name),
// else the first free "stem (2).suffix", "stem (3).suffix" … Nothing is created: the caller
// makes the file without replacing one, and asks again when it lost a race.
[[nodiscard]] QString UnusedFilePath(const QString &directory, const QString &name);

} // namespace Korvane::Client::Services::Update
