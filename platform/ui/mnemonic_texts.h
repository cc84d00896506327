// The texts of the widgets that read "&" as the mark of a shortcut letter:
// buttons (push, tool, check and radio buttons and the kit's own), actions and
// menus, tabs, group boxes and a label with a buddy. Such a widget hides a
// lone "&", underlines the letter after it and binds Alt and that letter to
// itself, so "Create & Link" would read "Create _Link". Every text, fixed or
// stored, reaches such a widget through here and shows as written: each "&"
// is drawn, no letter is underlined and no shortcut is bound.
#pragma once

#include <QDialogButtonBox>
#include <QString>

class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabBar;

namespace zumbel::platform::ui {

// What to give such a widget so that it shows text as written: each "&" doubled.
QString escapeMnemonics(const QString &text);

void setButtonText(QAbstractButton *button, const QString &text);
void setActionText(QAction *action, const QString &text);
// A tab widget's tabs are its tabBar()'s.
void setTabText(QTabBar *tabs, int index, const QString &text);
void setMenuTitle(QMenu *menu, const QString &title);
void setGroupBoxTitle(QGroupBox *box, const QString &title);
// A label with a buddy; one without shows "&" as it is.
void setBuddyLabelText(QLabel *label, const QString &text);

// A new entry of the menu, and a new button of the box, showing text.
QAction *addMenuAction(QMenu *menu, const QString &text);
QPushButton *addDialogButton(QDialogButtonBox *box, const QString &text, QDialogButtonBox::ButtonRole role);

} // namespace zumbel::platform::ui
