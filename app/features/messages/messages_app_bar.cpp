/*
 * Lays out a fixed-height bar in one row: the optional back button, a column with title and
 * status, then the added actions. A click on the back button is only passed on as backPressed(),
 * so the owner decides where to go. The icon colour comes from the current theme, so restyle()
 * runs at the end of construction and again on style or parent changes.
 */
#include "app/features/messages/messages_app_bar.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_adaptive_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

MessagesAppBar::MessagesAppBar(bool withBack, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("messagesAppBar"));
    setFixedHeight(64);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(withBack ? 8 : 20, 0, 12, 0);
    row_->setSpacing(8);
    if (withBack) {
        back_ = new QToolButton(this);
        back_->setObjectName(QStringLiteral("appBarBack"));
        back_->setIconSize(QSize(24, 24));
        back_->setCursor(Qt::PointingHandCursor);
        connect(back_, &QToolButton::clicked, this, &MessagesAppBar::backPressed);
        row_->addWidget(back_);
    }
    auto *titles = new QVBoxLayout();
    titles->setSpacing(0);
    title_ = new platform::ui::TextLabel(this);
    title_->setObjectName(QStringLiteral("appBarTitle"));
    title_->setProperty("textRole", QStringLiteral("appBarTitle"));
    status_ = new platform::ui::TextLabel(this);
    status_->setObjectName(QStringLiteral("appBarStatus"));
    status_->hide();
    // Equal stretches above and below keep the title centred, and a hidden status takes no room.
    titles->addStretch();
    titles->addWidget(title_);
    titles->addWidget(status_);
    titles->addStretch();
    row_->addLayout(titles, 1);
    restyle();
}

void MessagesAppBar::addAction(QWidget *action)
{
    action->setParent(this);
    // The title column has stretch 1 and takes the spare width, so actions line up at the right
    // end in the order they are added.
    row_->addWidget(action);
}

void MessagesAppBar::restyle()
{
    const auto colors = platform::ui::KitColors::of(this);
    // back_ stays null in a bar without a back button.
    if (back_)
        back_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("arrow_back"), 24, colors.textPrimary));
}

void MessagesAppBar::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        restyle();
}

} // namespace zumbel

#include "moc_messages_app_bar.cpp"
