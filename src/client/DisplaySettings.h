#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace Korvane::Client {

// Qt's display settings in the environment, checked before the application object reads them.
// Qt takes them as they come: a scale factor of zero overflows a window size, a negative one
// leaves the process running after its window has closed, a tiny one draws nothing but painter
// warnings, and a huge scale or font DPI asks for windows and glyphs of gigabytes.
class DisplaySettings
{
public:
    static constexpr double MinScaleFactor = 0.5;
    static constexpr double MaxScaleFactor = 8;
    static constexpr int MinFontDpi = 48;
    static constexpr int MaxFontDpi = 960;

    // The one line (ending in a newline) to stop with when `environment` sets QT_SCALE_FACTOR or
    // QT_FONT_DPI to something that is not a number within those bounds; empty when it sets
    // neither, or sane ones. `program` names the program in the line.
    [[nodiscard]] static QString Check(const QProcessEnvironment &environment, const QString &program);
};

} // namespace Korvane::Client
