#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Korvane::Kit {

// One line of text measured as Qt lays it out, with the glyphs that come from fallback families.
// A line that takes some glyphs from a taller family (a full-width colon from a CJK family, say)
// has a larger ascent, so its baseline sits lower than that of a text beside it in the primary
// family alone; texts side by side line up when each is moved down to the largest ascent among
// them (see SelectableTextBlock, a TextInput, and its alignedBaseline).
// In QML it is the singleton `TextLine`.
class TextLine : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The distance from the top of the line to its baseline; an empty text gives the font's.
    Q_INVOKABLE static qreal ascent(const QString &text, const QFont &font);

    // The font's size in pixels, also when it is given in points (as the application font is):
    // for sizing one text after another, a header after the body text, say.
    Q_INVOKABLE static qreal pixelSize(const QFont &font);
};

} // namespace Korvane::Kit
