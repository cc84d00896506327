// The home page's action grid: four tiles for administrator-like users, two
// for everyone else; 4 columns when more than 600 px are available, else 2.
#pragma once

#include "platform/state/state.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>
#include <utility>

class QGridLayout;

namespace zumbel {

class AppLocalizations;

class ActionTile : public QAbstractButton {
    Q_OBJECT
public:
    ActionTile(const QString &objectName, const QString &icon, const QString &title, const QString &subtitle,
               std::pair<QColor, QColor> colors, QWidget *parent = nullptr);

    QString title() const { return title_; }
    // Width ÷ height of the tile in the current grid.
    void setAspect(double aspect);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString icon_;
    QString title_;
    QString subtitle_;
    std::pair<QColor, QColor> colors_;
    double aspect_ = 1.35;
};

class QuickActions : public QWidget {
    Q_OBJECT
public:
    QuickActions(platform::state::ProviderContainer &container, bool adminLike, const AppLocalizations &texts,
                 QWidget *parent = nullptr);

    int columns() const { return columns_; }
    // 4 above 600 logical pixels of width, else 2.
    static int columnsFor(int width) { return width > 600 ? 4 : 2; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int width);

    QGridLayout *grid_;
    QList<ActionTile *> tiles_;
    int columns_ = 0;
};

} // namespace zumbel
