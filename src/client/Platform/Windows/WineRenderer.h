#pragma once

namespace Korvane::Client::Platform {

// Under Wine, Qt Quick's Direct3D 11 path cannot draw: Wine's shader compiler rejects the HLSL of
// Qt's scene graph, and the window stays blank. There the software scene graph draws instead,
// unless QT_QUICK_BACKEND or QSG_RHI_BACKEND asks for a renderer. On Windows itself nothing
// changes. Call before the first window is made.
void ChooseRendererUnderWine();

// Whether the process runs under Wine (ntdll has Wine's own entry points).
[[nodiscard]] bool RunsUnderWine();

} // namespace Korvane::Client::Platform
