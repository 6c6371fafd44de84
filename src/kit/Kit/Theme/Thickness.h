#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Korvane::Kit {

// The widths of the four sides of a frame: border thicknesses, margins, paddings.
// QML reads it as a `thickness` value with left, top, right and bottom.
class Thickness
{
    Q_GADGET
    QML_VALUE_TYPE(thickness)
    Q_PROPERTY(qreal left MEMBER left)
    Q_PROPERTY(qreal top MEMBER top)
    Q_PROPERTY(qreal right MEMBER right)
    Q_PROPERTY(qreal bottom MEMBER bottom)

public:
    constexpr Thickness() = default;
    constexpr explicit Thickness(qreal uniform)
        : left(uniform)
        , top(uniform)
        , right(uniform)
        , bottom(uniform)
    {
    }
    constexpr Thickness(qreal left, qreal top, qreal right, qreal bottom)
        : left(left)
        , top(top)
        , right(right)
        , bottom(bottom)
    {
    }

    friend constexpr bool operator==(const Thickness &, const Thickness &) = default;

    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;
};

} // namespace Korvane::Kit
