/*
 * Gives the Linux build its shell, which forwards progress to the dock's launcher entry and sends
 * notifications through a notifier made on first use. NotifyTransferComplete is NotifyFileSaved
 * without an action, so both kinds of notification share one identity and one category.
 */
#include "FreedesktopShell.h"

#include <Kit/Desktop/DesktopNotifier.h>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Platform {

std::unique_ptr<IDesktopShell> CreateDesktopShell(const QString &appName, const QString &desktopFileName)
{
    return std::make_unique<FreedesktopShell>(appName, desktopFileName);
}

// The launcher entry takes m_desktopFileName, not the parameter: that member is declared and
// filled before the entry, while the parameter has been moved from.
FreedesktopShell::FreedesktopShell(QString appName, QString desktopFileName)
    : m_appName(std::move(appName))
    , m_desktopFileName(std::move(desktopFileName))
    , m_launcherEntry(m_desktopFileName)
{
}

FreedesktopShell::~FreedesktopShell() = default;

void FreedesktopShell::SetProgress(double fraction)
{
    m_launcherEntry.SetProgress(fraction);
}

void FreedesktopShell::ClearProgress()
{
    m_launcherEntry.ClearProgress();
}

void FreedesktopShell::NotifyTransferComplete(const QString &title, const QString &message)
{
    // An empty function adds no action, so this is a plain notification.
    NotifyFileSaved(title, message, {});
}

void FreedesktopShell::NotifyFileSaved(const QString &title, const QString &message, std::function<void()> openFolder)
{
    if (!m_notifier) {
        // The icon is taken from the desktop entry's name.
        m_notifier = std::make_unique<Kit::DesktopNotifier>(Kit::DesktopNotifier::Identity{
            .AppName = m_appName,
            .DesktopEntry = m_desktopFileName,
            .Icon = m_desktopFileName,
        });
    }
    std::vector<Kit::DesktopNotifier::Action> actions;
    // The "Open folder" action is added only when a callable was given.
    if (openFolder) {
        actions.push_back({.Key = u"open-folder"_s, .Label = u"Open folder"_s, .Invoked = std::move(openFolder)});
    }
    m_notifier->Notify(title, message, u"transfer.complete"_s, std::move(actions));
}

} // namespace Korvane::Client::Platform
