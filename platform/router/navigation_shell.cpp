/*
 * Keeps the page stacks of a shell's branches, whose hosts are the pages of one navigator widget,
 * so a branch index addresses both. Switching requests go to the router, which answers through
 * setCurrentIndex().
 */
#include "platform/router/navigation_shell.h"

#include "platform/router/router.h"

namespace zumbel::platform::router {

NavigationShell::NavigationShell(Router *router, int branchCount, int currentIndex)
    : QObject(router), router_(router), navigator_(new QStackedWidget), current_(currentIndex)
{
    navigator_->setObjectName(QStringLiteral("branchNavigator"));
    for (int i = 0; i < branchCount; ++i) {
        auto *host = new QStackedWidget(navigator_);
        navigator_->addWidget(host);
        stacks_.push_back(std::make_unique<PageStack>(host));
    }
    navigator_->setCurrentIndex(current_);
}

NavigationShell::~NavigationShell()
{
    // Completes the results still awaited in the branches before the navigator and its hosts can
    // go.
    stacks_.clear();
    // A shell builder that never placed the navigator leaves it to us.
    if (navigator_ && !navigator_->parent())
        delete navigator_;
}

void NavigationShell::goBranch(int index, bool initialLocation)
{
    router_->goBranch(index, initialLocation);
}

int NavigationShell::depth(int branch) const
{
    // The range check also serves branchLocation() and branchScreen(), which call top() after a
    // depth above 0.
    if (branch < 0 || branch >= branchCount())
        return 0;
    return stack(branch).size();
}

QString NavigationShell::branchLocation(int branch) const
{
    if (depth(branch) == 0)
        return {};
    return stack(branch).top().state.location;
}

QWidget *NavigationShell::branchScreen(int branch) const
{
    if (depth(branch) == 0)
        return nullptr;
    return stack(branch).top().widget;
}

void NavigationShell::setCurrentIndex(int index)
{
    // The navigator is set even for an unchanged index; the signal is for real changes.
    if (navigator_)
        navigator_->setCurrentIndex(index);
    if (index == current_)
        return;
    current_ = index;
    emit currentIndexChanged(index);
}

void NavigationShell::clear()
{
    // The emptied stacks stay in place, so branch indexes remain valid.
    for (auto &stack : stacks_)
        stack->truncate(0);
}

} // namespace zumbel::platform::router

#include "moc_navigation_shell.cpp"
