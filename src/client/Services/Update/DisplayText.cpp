/*
 * Makes outside text safe for one line. It walks the UTF-16 code units, decodes each valid
 * surrogate pair, drops format characters and unpaired surrogates, and turns controls and line or
 * paragraph separators into spaces. When the result is too long, it keeps the head and tail around
 * a "…".
 */
#include "DisplayText.h"

namespace Korvane::Client::Services::Update {

QString OneLine(const QString &text, qsizetype maxLength)
{
    QString line;
    // Reserves at most maxLength+1 units, because longer text is cut anyway.
    line.reserve(std::min(text.size(), maxLength + 1));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only a complete pair is decoded here. A lone surrogate reaches the switch as
        // Other_Surrogate and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
            // Tags and other format characters beyond the first plane.
            if (QChar::category(code) != QChar::Other_Format) {
                line += QChar::fromUcs4(code);
            }
            continue;
        }
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            line += u' ';
            break;
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
            break;
        default:
            line += c;
        }
    }
    // For maxLength 10, head is 5 and tail is 4, so 5 + "…" + 4 makes 10. Stepping around a split
    // pair can make the result one or two units shorter, never longer.
    if (line.size() > maxLength) {
        const qsizetype head = maxLength / 2;
        qsizetype tail = maxLength - head - 1;
        // Not between the halves of a surrogate pair.
        qsizetype from = line.size() - tail;
        if (line.at(from).isLowSurrogate()) {
            ++from;
        }
        qsizetype to = head;
        if (to > 0 && line.at(to - 1).isHighSurrogate()) {
            --to;
        }
        line = line.left(to) + QChar(0x2026) + line.mid(from);
    }
    return line;
}

} // namespace Korvane::Client::Services::Update
