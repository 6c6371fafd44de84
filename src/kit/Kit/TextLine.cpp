/*
 * Gives the ascent of text laid out as one line in a font, or the font's own ascent for empty
 * text.
 */
#include "TextLine.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace Kit {

qreal TextLine::ascent(const QString &text, const QFont &font)
{
    if (text.isEmpty()) {
        return QFontMetricsF(font).ascent();
    }
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Taking as many columns as there are characters puts the whole text on this one line.
    line.setNumColumns(int(text.size()));
    layout.endLayout();
    return line.ascent();
}

} // namespace Kit
