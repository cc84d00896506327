/*
 * Appends a mascot, a title and a subtitle to a page's column, with the given gaps between and
 * after them. Both labels start empty and are returned for the caller to fill in; the page owns
 * them.
 */
#include "app/features/auth/auth_page_head.h"

#include "app/core/widgets/mascot_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

AuthPageHead addAuthPageHead(QVBoxLayout *column, QWidget *page, int mascotSize, int mascotGap,
                             const QString &titleName, const QString &titleRole, int gapAfter)
{
    column->addWidget(new MascotView(mascotSize, page), 0, Qt::AlignHCenter);
    column->addSpacing(mascotGap);
    AuthPageHead head{new QLabel(page), new QLabel(page)};
    head.title->setObjectName(titleName);
    head.title->setProperty("textRole", titleRole);
    head.subtitle->setProperty("textRole", QStringLiteral("bodyMedium"));
    // Both labels wrap, so a long text takes more lines rather than more width.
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

} // namespace zumbel
