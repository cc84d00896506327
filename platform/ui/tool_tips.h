// Tooltips drawn in the tooltip style of the window's style sheet. Qt draws a
// tooltip as a label that takes the style sheet of the widget it explains and
// of that widget's parents, so the tooltip of a grey or bold label would come
// out grey or bold; here it belongs to the styled window instead.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace zumbel::platform::ui {

// From now on every widget inside window (its children, and the windows they
// open) shows its tooltip in window's tooltip style. Once per window; later
// calls do nothing.
void drawToolTipsInWindowStyle(QWidget *window);

// Shows text as the tooltip of widget while the pointer stays over rect
// (widget's coordinates; empty: anywhere over it). The text shows as written,
// whatever it looks like, in the tooltip style of widget's styled window.
void showPlainToolTip(const QPoint &globalPos, const QString &text, QWidget *widget, const QRect &rect = {});

} // namespace zumbel::platform::ui
