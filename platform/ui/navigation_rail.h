// The navigation rail beside the content on wide windows: compact (72 wide,
// labels under the symbols) or extended (200 wide, labels beside them), with
// a header slot at the top for the logo and brand name. Destinations that do
// not fit below the header turn with the wheel or a thin scroll bar.
#pragma once

#include "platform/ui/navigation_bar_base.h"

class QScrollBar;

namespace zumbel::platform::ui {

class NavigationRail : public NavigationBarBase {
    Q_OBJECT
public:
    explicit NavigationRail(QWidget *parent = nullptr);

    void setExtended(bool extended);
    bool isExtended() const { return extended_; }
    // Takes ownership; shown above the destinations.
    void setHeader(QWidget *header);
    // Where the destination is drawn now, turned with the destinations.
    QRect destinationRect(int index) const override;
    // Turns the destinations the least that shows index whole.
    void scrollToDestination(int index);
    QScrollBar *scrollBar() const { return scroll_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    QRect tapArea() const override;
    void destinationsChanged() override;
    void selectionMoved() override;

private:
    int headerHeight() const;
    int itemHeight() const;
    // The width the destinations take: the scroll bar keeps its own strip.
    int itemWidth() const;
    void layOut();

    QWidget *header_ = nullptr;
    QScrollBar *scroll_;
    bool extended_ = false;
};

} // namespace zumbel::platform::ui
