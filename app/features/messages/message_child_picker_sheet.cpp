/*
 * Lets the user pick one child from a list handed over at construction. Typing in the search field
 * stores the query and runs render, which throws the old rows away and builds new ones from
 * children_ and query_. A click on a row closes the sheet with that child as its result. Title and
 * search hint come from retext, whereas the line for an empty result is worded in render because
 * it contains the query.
 */
#include "app/features/messages/message_child_picker_sheet.h"

#include "app/core/widgets/sheet_scaffold.h"
#include "app/features/messages/message_styles.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_entry.h"
#include "platform/ui/search_field.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_adaptive_colors.h"
#include "shared/zumbel_avatar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zumbel {

using message_styles::css;

MessageChildPickerSheet::MessageChildPickerSheet(QList<Child> children, QWidget *parent)
    : QWidget(parent), children_(std::move(children))
{
    setObjectName(QStringLiteral("childPickerSheet"));
    // The scaffold is a local that ends with the constructor; the title, scroll area, form and
    // column obtained from it are kept in members for later use.
    SheetScaffold scaffold(this,
                           {.title = SheetScaffoldOptions::Title::Above,
                            .titleName = QStringLiteral("childPickerTitle"),
                            .titleStyle = QStringLiteral("font-size: 18px; font-weight: 700;"),
                            .frameMargins = QMargins(20, 8, 20, 16),
                            .frameSpacing = 12,
                            .margins = QMargins(0, 0, 0, 0),
                            .spacing = 2});
    title_ = scaffold.title();
    search_ = new platform::ui::SearchField(this);
    search_->setObjectName(QStringLiteral("childPickerSearch"));
    scaffold.addAbove(search_);
    // The handler reaches widgets that are only assigned further down. This works because nothing
    // changes the text before the constructor is done.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        query_ = text;
        render();
    });

    noMatch_ = new platform::ui::TextLabel(this);
    noMatch_->setObjectName(QStringLiteral("childPickerNoMatch"));
    noMatch_->setAlignment(Qt::AlignCenter);
    noMatch_->setWordWrap(true);
    scaffold.addAbove(noMatch_, 1);
    scroll_ = scaffold.scrollArea();
    scroll_->setObjectName(QStringLiteral("childPickerScroll"));
    rows_ = scaffold.form();
    rowsLayout_ = scaffold.column();

    retext();
    render();
}

// Finds the query anywhere in the full name or the class name, ignoring case and keeping the
// order: "AN" finds "Hannah" as well as a class called "Pandas". The query is not trimmed, so a
// space typed at the end counts. A child without a class is compared with an empty string there,
// which cannot contain the needle, as an empty query has already returned the whole list.
QList<Child> MessageChildPickerSheet::filtered(const QList<Child> &children, const QString &query)
{
    if (query.isEmpty())
        return children;
    const QString needle = query.toLower();
    QList<Child> out;
    for (const Child &child : children) {
        if (child.fullName().toLower().contains(needle) ||
            child.className().value_or(QString()).toLower().contains(needle))
            out.append(child);
    }
    return out;
}

void MessageChildPickerSheet::render()
{
    // takeAt only detaches an item, so the widget and the layout item are deleted separately; it
    // returns null once the layout is empty, which ends the loop. Deleting at once is possible
    // because render is run by the constructor and the search field, not from a row's own click.
    while (QLayoutItem *item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<Child> shown = filtered(children_, query_);
    for (const Child &child : shown)
        rowsLayout_->addWidget(row(child));
    const bool none = shown.isEmpty();
    // Just one of the two is visible, so the message takes the place of the list. An empty list of
    // children ends up here too, even with no query.
    noMatch_->setVisible(none);
    scroll_->setVisible(!none);
    if (none) {
        const auto texts = AppLocalizations::of(this);
        noMatch_->setText(
            texts->format(QStringLiteral("messagesNoChildrenMatch"), {{QStringLiteral("query"), query_}}));
    }
}

QWidget *MessageChildPickerSheet::row(const Child &child)
{
    const auto colors = platform::ui::KitColors::of(this);
    auto *button = new QPushButton(rows_);
    button->setObjectName(QStringLiteral("childPickerRow_") + child.id());
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // A QPushButton takes its size hint from its own text and icon and not from a layout placed in
    // it, so without this minimum the row could become too low for its contents.
    button->setMinimumHeight(60);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: "
                                         "12px; "
                                         "text-align: left; } QPushButton:hover { background-color: %1; }")
                              .arg(css(colors.inputFill)));
    auto *line = new QHBoxLayout(button);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(12);
    auto *avatar = new ZumbelAvatar(child.photoUrl(), child.initials(), 20, false, std::nullopt, std::nullopt, {},
                                    button);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(avatar);
    auto *names = new QVBoxLayout();
    names->setSpacing(0);
    auto *name = new platform::ui::TextLabel(child.fullName(), button);
    name->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    names->addWidget(name);
    if (child.className()) {
        auto *className = new platform::ui::TextLabel(*child.className(), button);
        className->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(css(colors.textSecondary)));
        names->addWidget(className);
    }
    line->addLayout(names, 1);
    auto *chevron = new platform::ui::TextLabel(button);
    chevron->setPixmap(
        platform::ui::KitIcons::pixmap(QStringLiteral("chevron_right"), 20, colors.textHint, devicePixelRatioF()));
    line->addWidget(chevron);
    // Mouse events have to pass through to the button, or a click on the name or avatar might not
    // pick the child. findChildren also goes into nested widgets, and the loop stands after the
    // last widget is added so that none is missed.
    for (QWidget *w : button->findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The handler needs a copy: child refers into the list local to render, which is gone by the
    // time of a click.
    const Child picked = child;
    connect(button, &QPushButton::clicked, this, [this, picked] { SheetScaffold::closeWith(this, picked); });
    return button;
}

// Leaves the query and the rows alone, so it can run again while a search is under way.
void MessageChildPickerSheet::retext()
{
    const auto texts = AppLocalizations::of(this);
    const auto colors = platform::ui::KitColors::of(this);
    title_->setText(texts->text(QStringLiteral("messagesSelectChild")));
    search_->setPlaceholderText(texts->text(QStringLiteral("messagesSearchChildHint")));
    noMatch_->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(css(colors.textSecondary)));
}

void MessageChildPickerSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Puts the focus off until control is back in the event loop, after the show event has been
    // handled. With search_ as the context object the call is dropped if the field is destroyed
    // first.
    QTimer::singleShot(0, search_, [search = search_] { search->setFocus(); });
}

void MessageChildPickerSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        retext();
}

} // namespace zumbel

#include "moc_message_child_picker_sheet.cpp"
