/*
 * Keeps up to 64 measured or elided texts in one list, found again by font key, text and width, so
 * that a repeated text skips the font metrics.
 */
#include "platform/ui/repeated_text.h"

#include <QFontMetrics>
#include <QList>
#include <algorithm>

namespace zumbel::platform::ui {

namespace {

// The last few answers; a width of -1 stands for the whole text's width.
struct Shaped {
    QString font;
    QString text;
    int width;
    int advance;
    QString elided;
};

const Shaped &shaped(const QFont &font, const QString &text, int width)
{
    // The returned reference points into this list and holds only until the next call, so callers
    // copy the field they need at once.
    static QList<Shaped> recent;
    const QString key = font.key();
    const auto known = std::find_if(recent.cbegin(), recent.cend(), [&](const Shaped &s) {
        return s.width == width && s.text == text && s.font == key;
    });
    if (known != recent.cend())
        return *known;
    // The entry added first goes, even if it was used just now.
    if (recent.size() >= 64)
        recent.removeFirst();
    const QFontMetrics metrics(font);
    if (width < 0)
        recent.append({key, text, width, metrics.horizontalAdvance(text), QString()});
    else
        recent.append({key, text, width, 0, metrics.elidedText(text, Qt::ElideRight, width)});
    return recent.constLast();
}

} // namespace

int repeatedTextWidth(const QFont &font, const QString &text)
{
    return shaped(font, text, -1).advance;
}

QString repeatedTextElided(const QFont &font, const QString &text, int width)
{
    // A width of -1 would match the entry kept for whole widths, whose elided text is empty.
    return shaped(font, text, qMax(0, width)).elided;
}

} // namespace zumbel::platform::ui
