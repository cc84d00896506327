/*
 * Stores a page's outcome and wakes the coroutine waiting for it.
 */
#include "platform/router/page_result.h"

#include <QCoreApplication>
#include <QTimer>

namespace zumbel::platform::router {

void PageResult::complete(std::optional<QVariant> value)
{
    if (done_)
        return;
    done_ = true;
    // An invalid QVariant counts as no result.
    if (value && !value->isValid())
        value.reset();
    value_ = std::move(value);
    // With no waiter yet, a later await finds done_ set and does not suspend.
    if (waiter_)
        resumeLater();
}

void PageResult::suspend(std::coroutine_handle<> waiter)
{
    waiter_ = waiter;
}

void PageResult::resumeLater()
{
    const std::coroutine_handle<> waiter = waiter_;
    waiter_ = {};
    QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
}

} // namespace zumbel::platform::router
