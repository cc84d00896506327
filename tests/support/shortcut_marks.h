// What a widget that reads "&" as the mark of a shortcut letter (a button, a
// tab, an action, a menu, a group box, a label with a buddy) shows of its
// text, by Qt's rule, and a walk over a window for every such text that marks
// a letter instead of showing its "&".
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace zumbel::test {

// "&&" shows one "&"; a lone "&" is not drawn and underlines the letter after it.
QString shownText(const QString &widgetText);
// Whether widgetText holds a lone "&", which takes a letter for a shortcut.
bool marksShortcut(const QString &widgetText);

// "<class> <object name>: <text>" of each text in root (root itself, the
// widgets in it and the menus and actions they hold) that marks a shortcut
// letter. Qt's own parts (object names "qt_...") are left out.
QStringList textsMarkingShortcuts(const QWidget *root);

} // namespace zumbel::test
