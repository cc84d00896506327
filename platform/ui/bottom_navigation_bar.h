// The navigation bar below the content on narrow windows: 72 high, every
// destination with its label.
#pragma once

#include "platform/ui/navigation_destination.h"

#include <QWidget>

namespace zumbel::platform::ui {

class BottomNavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit BottomNavigationBar(QWidget *parent = nullptr);

    void setDestinations(const QList<NavigationDestination> &destinations);
    QList<NavigationDestination> destinations() const { return destinations_; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    QRect destinationRect(int index) const;

signals:
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int hitTest(const QPoint &pos) const;

    QList<NavigationDestination> destinations_;
    int selected_ = 0;
    int hovered_ = -1;
};

} // namespace zumbel::platform::ui
