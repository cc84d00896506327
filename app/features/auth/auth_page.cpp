/*
 * Builds the shared parts of the authentication pages with plain functions that append to a layout
 * the caller passes in. addAuthPageFrame comes first, as its column is what the head and the link
 * line are added to; the order of calls is the order on the page. The texts are left empty, and
 * the returned pointers let the caller fill them in. The widgets belong to their Qt parents, not
 * to the returned structs.
 */
#include "app/features/auth/auth_page.h"

#include "app/core/widgets/mascot_view.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

AuthPageFrame addAuthPageFrame(QVBoxLayout *outer, QWidget *screen, int maxWidth, const QMargins &margins)
{
    auto *scroll = new QScrollArea(screen);
    // The content follows the viewport's width, which gives the stretches room to centre the page,
    // and scrolls once it is too tall.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);

    auto *centre = new QWidget(scroll);
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    auto *page = new QWidget(centre);
    page->setMaximumWidth(maxWidth);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margins);
    column->setSpacing(0);
    centreRow->addStretch();
    // Only the page has a stretch factor, so it grows to maxWidth first and the side stretches
    // share the rest: a limit of 420 in 800 pixels leaves 190 on each side.
    centreRow->addWidget(page, 1);
    centreRow->addStretch();
    // Set once the layout is in place, as QScrollArea requires for the content to show.
    scroll->setWidget(centre);
    return {page, column};
}

AuthPageHead addAuthPageHead(QVBoxLayout *column, QWidget *page, int mascotSize, int mascotGap,
                             const QString &titleName, const QString &titleRole, int gapAfter)
{
    column->addWidget(new MascotView(mascotSize, page), 0, Qt::AlignHCenter);
    column->addSpacing(mascotGap);
    AuthPageHead head{new platform::ui::TextLabel(page), new platform::ui::TextLabel(page)};
    head.title->setObjectName(titleName);
    head.title->setProperty("textRole", titleRole);
    head.subtitle->setProperty("textRole", QStringLiteral("bodyMedium"));
    // Wrapping lets a long text grow in height instead of widening the page.
    for (QLabel *label : {head.title, head.subtitle}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    column->addWidget(head.title);
    column->addSpacing(6);
    column->addWidget(head.subtitle);
    column->addSpacing(gapAfter);
    return head;
}

QPushButton *authLinkButton(const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

AuthPageLink addAuthPageLink(QVBoxLayout *column, QWidget *page, const QString &linkName)
{
    auto *row = new QHBoxLayout();
    row->setSpacing(0);
    AuthPageLink line{new platform::ui::TextLabel(page), authLinkButton(linkName, page)};
    line.prompt->setProperty("textRole", QStringLiteral("bodyMedium"));
    row->addStretch();
    row->addWidget(line.prompt);
    row->addWidget(line.link);
    row->addStretch();
    // The row was made without a parent; the column takes ownership of it here.
    column->addLayout(row);
    return line;
}

} // namespace zumbel
