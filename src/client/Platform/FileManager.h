#pragma once

#include <QString>

namespace Korvane::Client::Platform {

// The folder that holds `filePath` (absolute, with the system's separators); empty for an empty
// path.
[[nodiscard]] QString ContainingFolder(const QString &filePath);

// Opens the folder that holds `filePath` in the desktop's file manager (through QDesktopServices,
// with a file URL of the folder: the file itself is never opened, nor run). Returns whether the
// desktop took the request.
bool OpenContainingFolder(const QString &filePath);

} // namespace Korvane::Client::Platform
