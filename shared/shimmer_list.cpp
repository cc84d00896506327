/*
 * Stacks placeholder cards in a column whose height is fixed in advance from their count and size,
 * and wraps such a list in a padded page. The widgets own one another through Qt's parent links.
 */
#include "shared/shimmer_list.h"

#include "shared/shimmer_card.h"

#include <QVBoxLayout>

namespace zumbel {

ShimmerList::ShimmerList(int count, double itemHeight, double spacing, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shimmerList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(spacing));
    for (int i = 0; i < count; ++i)
        column->addWidget(new ShimmerCard(itemHeight, 14, this));
    // Three boxes of 72 with a spacing of 12 need 3 * 72 + 2 * 12 = 240. A count of zero or less
    // adds no card and gives height 0.
    const int height = count > 0 ? qRound(count * itemHeight + (count - 1) * spacing) : 0;
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QList<ShimmerCard *> ShimmerList::cards() const
{
    return findChildren<ShimmerCard *>(Qt::FindDirectChildrenOnly);
}

QWidget *shimmerPage(int count, double itemHeight, double spacing, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 8, 16, 16);
    column->addWidget(new ShimmerList(count, itemHeight, spacing, page));
    // The stretch takes the spare height and so keeps the list at the top.
    column->addStretch();
    return page;
}

} // namespace zumbel

#include "moc_shimmer_list.cpp"
