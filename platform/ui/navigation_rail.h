// The navigation rail beside the content on wide windows: compact (72 wide,
// labels under the symbols) or extended (200 wide, labels beside them), with
// a header slot at the top for the logo and brand name.
#pragma once

#include "platform/ui/navigation_bar_base.h"

namespace zumbel::platform::ui {

class NavigationRail : public NavigationBarBase {
    Q_OBJECT
public:
    explicit NavigationRail(QWidget *parent = nullptr);

    void setExtended(bool extended);
    bool isExtended() const { return extended_; }
    // Takes ownership; shown above the destinations.
    void setHeader(QWidget *header);
    QRect destinationRect(int index) const override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int headerHeight() const;

    QWidget *header_ = nullptr;
    bool extended_ = false;
};

} // namespace zumbel::platform::ui
