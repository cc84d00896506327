// The shell's side of the router: one navigation stack per branch, the
// navigator widget that shows the current branch, and branch switching.
#pragma once

#include "platform/router/page_stack.h"

#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <memory>
#include <vector>

namespace zumbel::platform::router {

class Router;

class NavigationShell : public QObject {
    Q_OBJECT

public:
    ~NavigationShell() override;

    // Shows the current branch's top screen; the shell builder lays it out.
    QWidget *navigator() const { return navigator_; }
    int currentIndex() const { return current_; }
    int branchCount() const { return int(stacks_.size()); }
    // Same as Router::goBranch.
    void goBranch(int index, bool initialLocation = false);

    // Pages on a branch's stack (0 while the branch was never shown).
    int depth(int branch) const;
    // Location of a branch's top page; empty while the branch was never shown.
    QString branchLocation(int branch) const;
    QWidget *branchScreen(int branch) const;

signals:
    void currentIndexChanged(int index);

private:
    friend class Router;
    NavigationShell(Router *router, int branchCount, int currentIndex);

    PageStack &stack(int branch) { return *stacks_.at(size_t(branch)); }
    const PageStack &stack(int branch) const { return *stacks_.at(size_t(branch)); }
    void setCurrentIndex(int index);
    // Removes every page of every branch (their awaited results complete with none).
    void clear();

    Router *router_;
    QPointer<QStackedWidget> navigator_;
    std::vector<std::unique_ptr<PageStack>> stacks_;
    int current_;
};

} // namespace zumbel::platform::router
