// Stands in for a screen whose subsystem has not landed yet: names the route.
#pragma once

#include <QWidget>

namespace zumbel {

class PlaceholderScreen : public QWidget {
public:
    PlaceholderScreen(const QString &screenName, const QString &location, QWidget *parent = nullptr);
};

} // namespace zumbel
