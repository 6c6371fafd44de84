/*
 * Detects Wine through ntdll and, under it, switches Qt Quick to the software scene graph unless
 * the environment already names a backend.
 */
#include "WineRenderer.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <qt_windows.h>

namespace Korvane::Client::Platform {

bool RunsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // A null module handle short-circuits before GetProcAddress is called.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void ChooseRendererUnderWine()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")
        || !RunsUnderWine()) {
        return;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace Korvane::Client::Platform
