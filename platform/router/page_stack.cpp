/*
 * Keeps the list of pages and the host widget in step. Removal takes pages off the list and shows
 * the new top before it retires their widgets and completes their results.
 */
#include "platform/router/page_stack.h"

namespace zumbel::platform::router {

PageStack::~PageStack()
{
    // Widgets are not deleted here; those in the host go with it.
    for (Page &page : pages_) {
        if (page.result)
            page.result->complete(std::nullopt);
    }
}

void PageStack::push(Page page)
{
    if (host_ && page.widget)
        host_->addWidget(page.widget);
    pages_.push_back(std::move(page));
    showTop();
}

void PageStack::pop(std::optional<QVariant> value)
{
    if (pages_.empty())
        return;
    Page page = std::move(pages_.back());
    pages_.pop_back();
    showTop();
    remove(page, std::move(value));
}

void PageStack::truncate(int count)
{
    // A count at or above the size changes nothing.
    if (count >= size())
        return;
    // With three pages and a count of 1, pages 1 and 2 move out, and page 2 is then retired before
    // page 1.
    std::vector<Page> removed(std::make_move_iterator(pages_.begin() + count), std::make_move_iterator(pages_.end()));
    pages_.erase(pages_.begin() + count, pages_.end());
    showTop();
    // Topmost first, as if popped one by one.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        remove(*it, std::nullopt);
}

void PageStack::remove(Page &page, std::optional<QVariant> value)
{
    if (page.widget) {
        // QStackedWidget gives the widget up without deleting it, hence the hide and deletion
        // below.
        if (host_)
            host_->removeWidget(page.widget);
        page.widget->hide();
        // Later: the removal may come from a handler of this very screen.
        page.widget->deleteLater();
    }
    if (page.result)
        page.result->complete(std::move(value));
}

void PageStack::showTop()
{
    if (host_ && !pages_.empty() && pages_.back().widget)
        host_->setCurrentWidget(pages_.back().widget);
}

} // namespace zumbel::platform::router
