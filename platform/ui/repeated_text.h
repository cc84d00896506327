// Widths and cut forms of the short texts a list repeats down its rows
// (statuses, moods): each is shaped once, not once per row and paint.
#pragma once

#include <QFont>
#include <QString>

namespace zumbel::platform::ui {

int repeatedTextWidth(const QFont &font, const QString &text);
// Cut with an ellipsis at the right to fit width.
QString repeatedTextElided(const QFont &font, const QString &text, int width);

} // namespace zumbel::platform::ui
