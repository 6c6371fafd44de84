#include "DisplaySettings.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace Korvane::Client {

QString DisplaySettings::Check(const QProcessEnvironment &environment, const QString &program)
{
    // Qt reads both as it does here: the scale as a C-locale decimal, the DPI as an integer in
    // C's notations. An empty value is no setting.
    const QString scale = environment.value(u"QT_SCALE_FACTOR"_s);
    if (!scale.isEmpty()) {
        bool ok = false;
        const double factor = scale.toDouble(&ok);
        if (!ok || !std::isfinite(factor) || factor < MinScaleFactor || factor > MaxScaleFactor) {
            return u"%1: QT_SCALE_FACTOR=%2 is not a scale the window can be drawn at (%3 to %4).\n"_s.arg(
                program, scale.left(40), QString::number(MinScaleFactor), QString::number(MaxScaleFactor));
        }
    }
    const QString dpi = environment.value(u"QT_FONT_DPI"_s);
    if (!dpi.isEmpty()) {
        bool ok = false;
        const int value = dpi.toInt(&ok, 0);
        if (!ok || value < MinFontDpi || value > MaxFontDpi) {
            return u"%1: QT_FONT_DPI=%2 is not a font resolution text can be drawn at (%3 to %4).\n"_s.arg(
                program, dpi.left(40), QString::number(MinFontDpi), QString::number(MaxFontDpi));
        }
    }
    return {};
}

} // namespace Korvane::Client
