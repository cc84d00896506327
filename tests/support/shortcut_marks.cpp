/*
 * Applies Qt's rule for "&" to single texts and walks a widget tree for those that mark a
 * shortcut. For the root and each widget below it, the walk checks the actions first and then the
 * texts that the widget's kind carries. Each text passes through marksShortcut(), and a hit
 * becomes one line of the result.
 */
#include "tests/support/shortcut_marks.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>

namespace zumbel::test {

QString shownText(const QString &widgetText)
{
    QString shown;
    for (qsizetype i = 0; i < widgetText.size(); ++i) {
        // Steps past the "&" so that whatever follows is copied, even another "&": "&Save" gives
        // "Save", "a&&b" gives "a&b", and "Save&" ends here as "Save".
        if (widgetText[i] == u'&' && ++i == widgetText.size())
            break;
        shown += widgetText[i];
    }
    return shown;
}

bool marksShortcut(const QString &widgetText)
{
    for (qsizetype i = 0; i < widgetText.size(); ++i) {
        if (widgetText[i] != u'&')
            continue;
        if (i + 1 == widgetText.size() || widgetText[i + 1] != u'&')
            return true;
        // Skips the second half of a pair, so "&&&x" reads as one pair and then a lone mark.
        ++i;
    }
    return false;
}

namespace {

void check(QStringList &found, const QObject *owner, const QString &text)
{
    if (marksShortcut(text))
        found << QStringLiteral("%1 %2: %3")
                     .arg(QString::fromLatin1(owner->metaObject()->className()), owner->objectName(), text);
}

void checkActions(QStringList &found, const QWidget *widget)
{
    for (const QAction *action : widget->actions())
        check(found, action, action->text());
}

} // namespace

QStringList textsMarkingShortcuts(const QWidget *root)
{
    QList<const QWidget *> widgets{root};
    for (const QWidget *child : root->findChildren<QWidget *>())
        widgets << child;
    QStringList found;
    for (const QWidget *widget : widgets) {
        // Skips only this widget's own texts; its children are already in the list and are still
        // checked.
        if (widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        checkActions(found, widget);
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            check(found, button, button->text());
        } else if (const auto *tabs = qobject_cast<const QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                check(found, tabs, tabs->tabText(i));
        } else if (const auto *menu = qobject_cast<const QMenu *>(widget)) {
            check(found, menu, menu->title());
        } else if (const auto *box = qobject_cast<const QGroupBox *>(widget)) {
            check(found, box, box->title());
        } else if (const auto *label = qobject_cast<const QLabel *>(widget); label && label->buddy()) {
            check(found, label, label->text());
        }
    }
    return found;
}

} // namespace zumbel::test
