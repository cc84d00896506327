/*
 * Adds a search symbol and a clear button to a line edit. The button shows only while there is
 * text. refresh() renews the icons and the tooltip at construction, on style or language changes
 * and whenever the field is shown.
 */
#include "platform/ui/search_field.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/window_host.h"

#include <QAction>
#include <QEvent>

namespace zumbel::platform::ui {

SearchField::SearchField(QWidget *parent) : QLineEdit(parent), search_(new QAction(this)), clear_(new QAction(this))
{
    setObjectName(QStringLiteral("searchField"));
    clear_->setObjectName(QStringLiteral("searchClear"));
    addAction(search_, QLineEdit::LeadingPosition);
    addAction(clear_, QLineEdit::TrailingPosition);
    clear_->setVisible(false);
    connect(clear_, &QAction::triggered, this, [this] {
        // Emptying the text emits textChanged, which hides the button again.
        clear();
        setFocus();
    });
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { clear_->setVisible(!text.isEmpty()); });
    refresh();
}

void SearchField::refresh()
{
    const KitColors c = KitColors::of(this);
    // The icons are made in the colours of the moment, so a style change needs new ones.
    search_->setIcon(KitIcons::icon(QStringLiteral("search"), 20, c.textSecondary));
    clear_->setIcon(KitIcons::icon(QStringLiteral("close"), 18, c.textSecondary));
    // Without a host the tooltip is left as it is; showEvent() tries again.
    if (auto *host = WindowHost::of(this))
        clear_->setToolTip(host->texts().clear);
}

void SearchField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::LanguageChange)
        refresh();
}

void SearchField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    refresh();
}

} // namespace zumbel::platform::ui

#include "moc_search_field.cpp"
