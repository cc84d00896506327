// The navigation bar below the content on narrow windows: 72 high, every
// destination with its label.
#pragma once

#include "platform/ui/navigation_bar_base.h"

namespace zumbel::platform::ui {

class BottomNavigationBar : public NavigationBarBase {
    Q_OBJECT
public:
    explicit BottomNavigationBar(QWidget *parent = nullptr);

    QRect destinationRect(int index) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zumbel::platform::ui
