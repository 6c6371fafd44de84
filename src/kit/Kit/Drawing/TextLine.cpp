#include "TextLine.h"

#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QTextLayout>

namespace Korvane::Kit {

namespace {

// The line's ascent when Qt lays out `text` in `font`.
qreal LaidOutAscent(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setNumColumns(int(text.size()));
    layout.endLayout();
    return line.ascent();
}

} // namespace

qreal TextLine::ascent(const QString &text, const QFont &font)
{
    // The primary family's face as Latin text uses it (asking for the font's metrics would load
    // a second set of faces, for text of no particular script).
    const QRawFont primary = QRawFont::fromFont(font, QFontDatabase::Latin);
    if (text.isEmpty()) {
        return primary.ascent();
    }
    // A line is as tall as the tallest family its glyphs come from. Most texts (every figure as it
    // changes, say) take all their glyphs from the primary family, whose ascent is the font's:
    // those need no layout. The rest are laid out by the characters the primary family lacks,
    // once for each set of them.
    QString fallback;
    bool anyPrimary = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t character = text[i].unicode();
        if (QChar::isHighSurrogate(character) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            character = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (primary.supportsCharacter(character)) {
            anyPrimary = true;
        } else {
            const QString glyph = QString::fromUcs4(&character, 1);
            if (!fallback.contains(glyph)) {
                fallback += glyph;
            }
        }
    }
    if (fallback.isEmpty()) {
        return primary.ascent();
    }

    static QHash<QString, qreal> laidOut;
    const QString key = font.key() + u'\n' + fallback;
    auto known = laidOut.constFind(key);
    if (known == laidOut.cend()) {
        if (laidOut.size() >= 256) {
            laidOut.clear(); // texts of ever new characters: keep the memory bounded
        }
        known = laidOut.insert(key, LaidOutAscent(fallback, font));
    }
    return anyPrimary ? std::max(primary.ascent(), *known) : *known;
}

qreal TextLine::pixelSize(const QFont &font)
{
    return font.pixelSize() > 0 ? qreal(font.pixelSize()) : QRawFont::fromFont(font, QFontDatabase::Latin).pixelSize();
}

} // namespace Korvane::Kit
