// A navigation stack of pages shown in one QStackedWidget: the top page is
// visible, the ones below stay alive, hidden.
#pragma once

#include "platform/router/page.h"

#include <QStackedWidget>
#include <optional>
#include <vector>

namespace zumbel::platform::router {

class PageStack {
public:
    explicit PageStack(QStackedWidget *host) : host_(host) { }
    ~PageStack();
    PageStack(const PageStack &) = delete;
    PageStack &operator=(const PageStack &) = delete;

    QStackedWidget *host() const { return host_; }
    int size() const { return int(pages_.size()); }
    bool isEmpty() const { return pages_.empty(); }
    const Page &at(int index) const { return pages_.at(size_t(index)); }
    const Page &top() const { return pages_.back(); }

    void push(Page page);
    // Removes the top page, handing value to whoever awaits it.
    void pop(std::optional<QVariant> value);
    // Keeps the first count pages; the others complete with none.
    void truncate(int count);

private:
    void remove(Page &page, std::optional<QVariant> value);
    void showTop();

    QPointer<QStackedWidget> host_;
    std::vector<Page> pages_;
};

} // namespace zumbel::platform::router
