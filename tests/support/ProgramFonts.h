#pragma once

namespace Korvane::Testing {

// Registers the font files the program carries, read from the source tree, as the program
// registers its embedded copies: Inter under "fonts:Inter", the CJK subset behind it under
// "fonts:KorvaneCJK". False when a file cannot be read.
[[nodiscard]] bool RegisterProgramFonts();

} // namespace Korvane::Testing
