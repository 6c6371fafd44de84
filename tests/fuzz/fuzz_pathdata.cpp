// The path-data reader: any text reads as a finite path or is refused with a reason, without
// undefined behaviour on the way.
#include "FuzzInput.h"

#include <Kit/Drawing/PathGeometry.h>

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<QPainterPath> path = Korvane::Kit::PathGeometry::ParsePathData(text, &error);
    if (!path) {
        if (error.isEmpty()) {
            std::abort(); // a refusal always says why
        }
        return 0;
    }
    const QRectF bounds = path->boundingRect();
    if (!std::isfinite(bounds.x()) || !std::isfinite(bounds.y()) || !std::isfinite(bounds.width())
        || !std::isfinite(bounds.height())) {
        std::abort();
    }
    return 0;
}
