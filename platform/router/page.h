// One entry of a navigation stack: a route's screen, a screen pushed without
// a path, the not-found page, or (on the root stack) the shell.
#pragma once

#include "platform/router/page_result.h"
#include "platform/router/route.h"
#include "platform/router/route_state.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace zumbel::platform::router {

struct Page {
    // The route that built the screen; null for path-less screens, the
    // not-found page and the shell.
    const Route *route = nullptr;
    RouteState state;
    QPointer<QWidget> widget;
    // Set for pages pushed by push*(): completed when the page leaves the stack.
    std::shared_ptr<PageResult> result;
    bool isShell = false;
};

} // namespace zumbel::platform::router
