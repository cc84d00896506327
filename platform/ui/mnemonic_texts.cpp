/*
 * Doubles each "&" in a text before handing it to the Qt setter or factory for the widget in
 * question, so "Create & Link" is passed as "Create && Link". Callers give the plain text: one
 * that is already escaped would be doubled again and show "&&".
 */
#include "platform/ui/mnemonic_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>

namespace zumbel::platform::ui {

QString escapeMnemonics(const QString &text)
{
    // replace() works in place, so it needs a copy of the const text.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void setButtonText(QAbstractButton *button, const QString &text)
{
    button->setText(escapeMnemonics(text));
}

void setActionText(QAction *action, const QString &text)
{
    action->setText(escapeMnemonics(text));
}

void setTabText(QTabBar *tabs, int index, const QString &text)
{
    tabs->setTabText(index, escapeMnemonics(text));
}

void setMenuTitle(QMenu *menu, const QString &title)
{
    menu->setTitle(escapeMnemonics(title));
}

void setGroupBoxTitle(QGroupBox *box, const QString &title)
{
    box->setTitle(escapeMnemonics(title));
}

void setBuddyLabelText(QLabel *label, const QString &text)
{
    // Without a buddy the label does not read mnemonics and would show both "&" characters.
    label->setText(escapeMnemonics(text));
}

QAction *addMenuAction(QMenu *menu, const QString &text)
{
    return menu->addAction(escapeMnemonics(text));
}

QPushButton *addDialogButton(QDialogButtonBox *box, const QString &text, QDialogButtonBox::ButtonRole role)
{
    return box->addButton(escapeMnemonics(text), role);
}

} // namespace zumbel::platform::ui
