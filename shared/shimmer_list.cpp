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
    const int height = count > 0 ? qRound(count * itemHeight + (count - 1) * spacing) : 0;
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QList<ShimmerCard *> ShimmerList::cards() const
{
    return findChildren<ShimmerCard *>(Qt::FindDirectChildrenOnly);
}

} // namespace zumbel
