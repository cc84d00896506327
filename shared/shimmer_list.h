// A column of placeholder boxes standing in for a list: count boxes of one
// height, corner radius 14, with a gap below every box but the last.
#pragma once

#include <QWidget>

namespace zumbel {

class ShimmerCard;

class ShimmerList : public QWidget {
    Q_OBJECT
public:
    ShimmerList(int count, double itemHeight, double spacing, QWidget *parent = nullptr);

    QList<ShimmerCard *> cards() const;
};

// A screen's loading page: such a list at the top of a padded column.
QWidget *shimmerPage(int count, double itemHeight, double spacing, QWidget *parent = nullptr);

} // namespace zumbel
