// The navigation rail beside the content on wide windows: compact (72 wide,
// labels under the symbols) or extended (200 wide, labels beside them), with
// a header slot at the top for the logo and brand name.
#pragma once

#include "platform/ui/navigation_destination.h"

#include <QWidget>

class QVBoxLayout;

namespace zumbel::platform::ui {

class NavigationRail : public QWidget {
    Q_OBJECT
public:
    explicit NavigationRail(QWidget *parent = nullptr);

    void setDestinations(const QList<NavigationDestination> &destinations);
    QList<NavigationDestination> destinations() const { return destinations_; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    void setExtended(bool extended);
    bool isExtended() const { return extended_; }
    // Takes ownership; shown above the destinations.
    void setHeader(QWidget *header);
    // The area of destination index (for tests and tooltips).
    QRect destinationRect(int index) const;

    QSize sizeHint() const override;

signals:
    // Emitted on every tap, also on the selected destination.
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int hitTest(const QPoint &pos) const;
    int headerHeight() const;

    QList<NavigationDestination> destinations_;
    QWidget *header_ = nullptr;
    int selected_ = 0;
    int hovered_ = -1;
    bool extended_ = false;
};

} // namespace zumbel::platform::ui
