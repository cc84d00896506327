// The router's own page for a location it cannot show.
#pragma once

#include "platform/router/route_state.h"

#include <QWidget>

namespace zumbel::platform::router {

class NotFoundScreen : public QWidget {
    Q_OBJECT

public:
    explicit NotFoundScreen(const RouteState &state, QWidget *parent = nullptr);
};

} // namespace zumbel::platform::router
