#include "LauncherEntry.h"

#include "SessionBus.h"

#include <QDBusMessage>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

// A dock draws the progress a few hundred pixels long at most: steps finer than a thousandth would
// only be more signals.
constexpr double ProgressSteps = 1000.0;

QString ObjectPathFor(const QString &desktopFileName)
{
    // Object path elements allow only [A-Za-z0-9_]; the name's dots become the path's levels.
    QString path;
    for (const QString &part : desktopFileName.split(u'.', Qt::SkipEmptyParts)) {
        QString element = part;
        for (QChar &c : element) {
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_') {
                c = u'_';
            }
        }
        path += u'/' + element;
    }
    return path + u"/LauncherEntry"_s;
}

} // namespace

LauncherEntry::LauncherEntry(const QString &desktopFileName)
    : m_appUri(u"application://"_s + desktopFileName + u".desktop"_s)
    , m_objectPath(ObjectPathFor(desktopFileName))
{
}

void LauncherEntry::SetProgress(double progress)
{
    progress = std::clamp(std::isnan(progress) ? 0.0 : progress, 0.0, 1.0);
    progress = std::round(progress * ProgressSteps) / ProgressSteps;
    if (m_progress == progress) {
        return;
    }
    const bool wasHidden = !m_progress;
    m_progress = progress;
    QVariantMap properties{{u"progress"_s, progress}};
    if (wasHidden) {
        properties.insert(u"progress-visible"_s, true);
    }
    Send(properties);
}

void LauncherEntry::ClearProgress()
{
    if (!m_progress) {
        return;
    }
    m_progress.reset();
    Send({{u"progress-visible"_s, false}});
}

void LauncherEntry::Send(const QVariantMap &properties) const
{
    const std::optional<QDBusConnection> bus = SessionBus();
    if (!bus) {
        return;
    }
    QDBusMessage update = QDBusMessage::createSignal(m_objectPath, QString::fromLatin1(Interface), u"Update"_s);
    update << m_appUri << properties;
    bus->send(update);
}

} // namespace Korvane::Kit
