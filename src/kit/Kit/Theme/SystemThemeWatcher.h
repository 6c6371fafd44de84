#pragma once

#include <QObject>

namespace Korvane::Kit {

// Tells when the system's palette or theme changes (the application object receives
// ApplicationPaletteChange or ThemeChange), so that what follows the system's light or dark
// variant can look again. Watches from its construction; does nothing before QGuiApplication exists.
class SystemThemeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SystemThemeWatcher(QObject *parent = nullptr);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace Korvane::Kit
