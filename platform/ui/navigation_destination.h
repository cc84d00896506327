// One destination of the navigation rail or bar.
#pragma once

#include <QString>

namespace zumbel::platform::ui {

struct NavigationDestination {
    QString iconName; // outlined symbol
    QString selectedIconName; // filled symbol when selected (empty: the same)
    QString label;
    bool operator==(const NavigationDestination &) const = default;
};

} // namespace zumbel::platform::ui
