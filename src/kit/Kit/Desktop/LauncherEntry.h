#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace Korvane::Kit {

// A program's progress on its dock or task-bar entry, through the launcher-entry interface
// (com.canonical.Unity.LauncherEntry) that Plasma's task manager and GNOME's docks read: each
// change is an Update signal naming the entry by its desktop file. Only changes are sent, so a
// progress that is never shown never touches the session bus; without a session bus nothing is
// sent and nothing is said.
class LauncherEntry
{
public:
    // `desktopFileName`: the program's desktop entry without ".desktop" (as
    // QGuiApplication::desktopFileName gives it).
    explicit LauncherEntry(const QString &desktopFileName);

    // Shows `progress`, from 0 to 1 (clamped).
    void SetProgress(double progress);
    // Hides the progress.
    void ClearProgress();

    // What the entry shows now: the progress, or nullopt while hidden.
    [[nodiscard]] std::optional<double> Progress() const { return m_progress; }
    // "application://" + the desktop file's name, as the interface names entries.
    [[nodiscard]] const QString &AppUri() const { return m_appUri; }
    // The object path the signals come from, one per entry.
    [[nodiscard]] const QString &ObjectPath() const { return m_objectPath; }

    static constexpr const char *Interface = "com.canonical.Unity.LauncherEntry";

private:
    void Send(const QVariantMap &properties) const;

    QString m_appUri;
    QString m_objectPath;
    std::optional<double> m_progress;
};

} // namespace Korvane::Kit
