// What the navigation rail and the bottom navigation bar share: the
// destinations, the selected and the hovered one, taps on them, and the
// pieces both paint alike.
#pragma once

#include "platform/ui/navigation_destination.h"

#include <QWidget>

namespace zumbel::platform::ui {

struct KitColors;

class NavigationBarBase : public QWidget {
    Q_OBJECT
public:
    void setDestinations(const QList<NavigationDestination> &destinations);
    QList<NavigationDestination> destinations() const { return destinations_; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    // The area of destination index (for tests and tooltips).
    virtual QRect destinationRect(int index) const = 0;

signals:
    // Emitted on every tap, also on the selected destination.
    void destinationSelected(int index);

protected:
    explicit NavigationBarBase(QWidget *parent);

    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

    // The symbol of destination index: the filled one when it is selected.
    QString iconOf(int index) const;
    // The rounded fill under destination index when it is selected or hovered.
    void paintHighlight(QPainter &p, const QRectF &pill, qreal radius, int index, const KitColors &c) const;
    // Bold for the selected destination, medium for the others.
    QFont labelFont(bool selected, int pixelSize) const;
    // Where destinations can be tapped: the whole bar unless a subclass
    // keeps part of it for something else.
    virtual QRect tapArea() const { return rect(); }
    // After setDestinations(), and after setSelectedIndex() moved the selection.
    virtual void destinationsChanged() { }
    virtual void selectionMoved() { }

private:
    int hitTest(const QPoint &pos) const;

    QList<NavigationDestination> destinations_;
    int selected_ = 0;
    int hovered_ = -1;
};

} // namespace zumbel::platform::ui
