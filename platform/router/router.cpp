/*
 * Turns navigation calls into changes of page stacks: a root stack and, inside the shell, one
 * stack per branch. A location is first resolved, following redirects, into a route chain or an
 * error; the apply and replace methods then reshape the stacks, and finish() announces the
 * outcome. While locations are resolved and pages built, busy_ is raised, and a navigation
 * requested meanwhile by a redirect or builder is queued through deferred(). The shell object
 * belongs to its page on the root stack, so applyGo(), which may remove that page, calls
 * dropShellIfGone().
 */
#include "platform/router/router.h"

#include "platform/core/debug_log.h"
#include "platform/router/not_found_screen.h"
#include "platform/router/router_error.h"

#include <QLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace zumbel::platform::router {

namespace {

// Marks a navigation as running for the length of a block. The destructor lowers the counter even
// when an exception leaves the block; otherwise later calls would be queued again and again.
class BusyScope {
public:
    explicit BusyScope(int &counter) : counter_(counter) { ++counter_; }
    ~BusyScope() { --counter_; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    int &counter_;
};

QString querySuffix(const Location &location)
{
    // Relies on text beginning with path: "/a/b?x=1" and "/a/b" give "?x=1", and a location
    // without a query gives an empty string.
    return location.text.mid(location.path.size());
}

// Indices of the chain's routes that build a screen (redirect-only parents do not).
std::vector<size_t> pageIndices(const RouteMatch &match)
{
    std::vector<size_t> indices;
    for (size_t i = 0; i < match.chain.size(); ++i) {
        if (match.chain[i].route->builder)
            indices.push_back(i);
    }
    return indices;
}

} // namespace

// The matcher refers to config_.routes, so config_ has to be initialised before it and its routes
// must not change afterwards.
Router::Router(RouterConfig config, QObject *parent)
    : QObject(parent), config_(std::move(config)), matcher_(config_.routes)
{
    if (const ShellRoute *shell = matcher_.shell()) {
        for (size_t i = 0; i < shell->branches.size(); ++i) {
            const ShellBranch &branch = shell->branches[i];
            const Location initial = Location::parse(branch.initialLocation.isEmpty() ? branch.routes.front().path
                                                                                      : branch.initialLocation);
            for (const QString &segment : initial.segments) {
                // The first route's path serves as the default start and may contain ":id", for
                // which there is no value here.
                if (segment.startsWith(QLatin1Char(':')))
                    throw RouterError(QStringLiteral("Initial location of shell branch %1 has a parameter: %2")
                                          .arg(i)
                                          .arg(initial.text));
            }
            // Matching goes in table order, so an earlier route or branch could claim this
            // location; goBranch() would then end up elsewhere.
            if (matcher_.match(initial.segments).branch != int(i)) {
                throw RouterError(
                    QStringLiteral("Initial location of shell branch %1 lies outside it: %2").arg(i).arg(initial.text));
            }
            branchInitial_ << initial.text;
        }
    }
    view_ = new QStackedWidget;
    view_->setObjectName(QStringLiteral("routerView"));
    root_ = std::make_unique<PageStack>(view_);
    go(config_.initialLocation);
}

Router::~Router()
{
    // The shell goes first: it completes its branches' results and leaves a navigator placed in a
    // frame to be deleted with the view.
    delete shell_;
    shell_ = nullptr;
    root_.reset();
    delete view_;
}

void Router::attachTo(QWidget *contentSlot)
{
    if (!contentSlot || !view_)
        return;
    // A stacked slot gets the view as one more page and shows it; other slots get it through their
    // layout, which is made without margins if there is none.
    if (auto *stacked = qobject_cast<QStackedWidget *>(contentSlot)) {
        stacked->addWidget(view_);
        stacked->setCurrentWidget(view_);
        return;
    }
    QLayout *layout = contentSlot->layout();
    if (!layout) {
        auto *box = new QVBoxLayout(contentSlot);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        layout = box;
    }
    layout->addWidget(view_);
}

QString Router::location() const
{
    const Page *top = topPage();
    return top ? top->state.location : QString();
}

RouteState Router::currentState() const
{
    const Page *top = topPage();
    return top ? top->state : RouteState{};
}

QWidget *Router::currentScreen() const
{
    const Page *top = topPage();
    return top ? top->widget.data() : nullptr;
}

// With the shell on top the current branch decides, and its last page stays: a list with a detail
// above it can pop, the list alone cannot.
bool Router::canPop() const
{
    if (root_->isEmpty())
        return false;
    if (root_->top().isShell)
        return shell_ && shell_->stack(shell_->currentIndex()).size() > 1;
    return root_->size() > 1;
}

void Router::go(const QString &location, Extra extra)
{
    // The lambda copies its arguments because the queued call runs after this one has returned.
    if (deferred([this, location, extra] { go(location, extra); }))
        return;
    {
        BusyScope busy(busy_);
        applyGo(resolve(location, extra), extra);
    }
    // Called outside the busy scope, so a signal handler that navigates is served at once instead
    // of being queued.
    finish();
}

void Router::replace(const QString &location, Extra extra)
{
    if (deferred([this, location, extra] { replace(location, extra); }))
        return;
    {
        BusyScope busy(busy_);
        // Resolved before anything is popped, so redirects run while the old page is still in
        // place.
        const Resolution resolution = resolve(location, extra);
        // With a page below, the top one is swapped and its awaited result completes with none.
        // Otherwise nothing could be left underneath, and the call acts like go().
        if (canPop()) {
            shownStack().pop(std::nullopt);
            applyPush(resolution, extra, nullptr);
        } else {
            applyGo(resolution, extra);
        }
    }
    finish();
}

void Router::push(const QString &location, Extra extra)
{
    pushLocation(location, extra, nullptr);
}

QCoro::Task<std::optional<QVariant>> Router::pushForResult(QString location, Extra extra)
{
    // The page and this coroutine share the result, so it outlives the page, and a completion that
    // comes before the await is not lost.
    auto result = std::make_shared<PageResult>();
    pushLocation(location, extra, result);
    co_return co_await PageResult::Awaiter(result);
}

void Router::pushScreen(ScreenFactory factory)
{
    pushFactory(factory, nullptr);
}

QCoro::Task<std::optional<QVariant>> Router::pushScreenForResult(ScreenFactory factory)
{
    auto result = std::make_shared<PageResult>();
    pushFactory(factory, result);
    co_return co_await PageResult::Awaiter(result);
}

bool Router::pop(QVariant result)
{
    // A queued pop answers false here, as its outcome is not known yet.
    if (deferred([this, result] { pop(result); }))
        return false;
    if (!canPop())
        return false;
    shownStack().pop(result.isValid() ? std::optional<QVariant>(result) : std::nullopt);
    finish();
    return true;
}

void Router::goBranch(int index, bool initialLocation)
{
    if (deferred([this, index, initialLocation] { goBranch(index, initialLocation); }))
        return;
    if (index < 0 || index >= branchInitial_.size())
        return;
    {
        BusyScope busy(busy_);
        // Without a shell on the root stack there is no branch state to return to; going to the
        // branch's start builds the shell.
        if (!shell_) {
            applyGo(resolve(branchInitial_[index], {}), {});
        } else {
            PageStack &stack = shell_->stack(index);
            // A branch that was never shown has no top page to return to, so it starts at its
            // initial location as well.
            const bool restart = initialLocation || stack.isEmpty();
            const QString target = restart ? branchInitial_[index] : stack.top().state.location;
            // Target and extra are copies, because the page they come from may be removed below.
            const Extra extra = restart ? Extra() : stack.top().state.extra;
            // A kept location is resolved again too, so redirects have their say before the branch
            // reappears.
            const Resolution resolution = resolve(target, extra);
            // A failure, another branch or a changed location means that the branch cannot simply
            // be shown as it was, so this becomes a full go.
            if (!resolution.error.isEmpty() || resolution.match.branch != index ||
                resolution.location.text != Location::parse(target).text) {
                applyGo(resolution, extra);
            } else {
                // Pages above the shell would hide the branch. A branch that is not restarted
                // keeps its stack: one holding "/b" and "/b/7" comes back at "/b/7".
                root_->truncate(shellIndexOnRoot() + 1);
                if (restart)
                    replaceWithChain(stack, resolution, extra);
                shell_->setCurrentIndex(index);
            }
        }
    }
    finish();
}

void Router::refresh()
{
    if (deferred([this] { refresh(); }))
        return;
    const Page *top = topPage();
    if (!top)
        return;
    // A copy, since applyGo() may destroy the page that holds the state.
    const RouteState state = top->state;
    bool moved = false;
    {
        BusyScope busy(busy_);
        const Resolution resolution = resolve(state.location, state.extra);
        const bool elsewhere = resolution.location.text != Location::parse(state.location).text;
        const bool failed = !resolution.error.isEmpty() && state.error.isEmpty();
        const bool recovered = resolution.error.isEmpty() && !state.error.isEmpty();
        // The stacks are rebuilt when a redirect now leads elsewhere, when a shown location fails,
        // or when a failed one can be shown again. In other cases the screens stay untouched and
        // no signal is sent.
        moved = elsewhere || failed || recovered;
        if (moved)
            applyGo(resolution, state.extra);
    }
    if (moved)
        finish();
}

// Follows redirects until a location stays put. On success the match's last route has a screen; on
// failure the error is set and the match is empty, so callers test the error first.
Router::Resolution Router::resolve(const QString &location, const Extra &extra) const
{
    Resolution resolution;
    resolution.location = Location::parse(location);
    QStringList visited{resolution.location.text};
    // Goes back to the location first asked for, so the error page carries that one and not a stop
    // along the way.
    const auto fail = [&](const QString &error) {
        resolution.match = {};
        resolution.location = Location::parse(visited.front());
        resolution.error = error;
        return resolution;
    };

    for (;;) {
        resolution.match = matcher_.match(resolution.location.segments);
        const RouteMatch &match = resolution.match;
        std::optional<QString> next;
        try {
            const RouteState leaf = match.matched() ? stateAt(resolution, extra, match.chain.size() - 1)
                                                    : unmatchedState(resolution.location, extra, {});
            if (config_.redirect)
                next = config_.redirect(leaf);
            // The routes are asked from the outermost in, after the general redirect, and the
            // first answer wins. Each sees the state of its own part of the path: for "/a/b" a
            // parent matching "/a" sees "/a".
            for (size_t i = 0; !next && i < match.chain.size(); ++i) {
                if (match.chain[i].route->redirect)
                    next = match.chain[i].route->redirect(stateAt(resolution, extra, i));
            }
        } catch (const std::exception &error) {
            return fail(QStringLiteral("Redirect failed at %1: %2")
                            .arg(resolution.location.text, QString::fromUtf8(error.what())));
        }
        if (!next)
            break;
        const Location target = Location::parse(*next);
        // An answer naming the current location means staying there, not a loop.
        if (target.text == resolution.location.text)
            break;
        if (visited.contains(target.text))
            return fail(QStringLiteral("Redirect loop: ") + (visited + QStringList{target.text}).join(u" → "));
        // visited includes the start, so with a limit of 5 it holds 6 entries after five
        // redirects, and the sixth fails.
        if (visited.size() > config_.redirectLimit) {
            return fail(QStringLiteral("Too many redirects: ") + (visited + QStringList{target.text}).join(u" → "));
        }
        visited << target.text;
        resolution.location = target;
    }

    if (!resolution.match.matched())
        resolution.error = QStringLiteral("No route for ") + resolution.location.text;
    else if (!resolution.match.chain.back().route->builder)
        resolution.error = QStringLiteral("No screen for ") + resolution.location.text;
    // An empty match keeps a chain without a screen from reaching the page builders.
    if (!resolution.error.isEmpty())
        resolution.match = {};
    return resolution;
}

// Describes one level of the chain. For "/families/7/edit?tab=2" the outer level's location is
// "/families/7?tab=2": its own path with the whole query, and with the parameters of all levels.
RouteState Router::stateAt(const Resolution &resolution, const Extra &extra, size_t index) const
{
    const MatchedRoute &matched = resolution.match.chain.at(index);
    RouteState state;
    state.path = matched.path;
    state.location = matched.path + querySuffix(resolution.location);
    state.routePath = matched.routePath;
    state.pathParameters = resolution.match.pathParameters;
    state.queryParameters = resolution.location.query;
    state.extra = extra;
    return state;
}

RouteState Router::unmatchedState(const Location &location, const Extra &extra, const QString &error) const
{
    RouteState state;
    state.path = location.path;
    state.location = location.text;
    state.queryParameters = location.query;
    state.extra = extra;
    state.error = error;
    return state;
}

// Always gives a widget: a std::exception from the builder becomes a not-found screen with its
// message, and a null becomes an empty widget. A failing screen therefore does not break off a
// stack change halfway.
QWidget *Router::buildWidget(const ScreenBuilder &builder, const RouteState &state) const
{
    QWidget *widget = nullptr;
    try {
        widget = builder(state);
    } catch (const std::exception &error) {
        RouteState failed = state;
        failed.error = QStringLiteral("Screen failed at %1: %2").arg(state.location, QString::fromUtf8(error.what()));
        core::debugLog(QStringLiteral("[Router] ") + failed.error);
        widget = new NotFoundScreen(failed);
    }
    return widget ? widget : new QWidget;
}

// The index must name a route with a builder, as those from pageIndices() do.
Page Router::buildPage(const Resolution &resolution, const Extra &extra, size_t index) const
{
    Page page;
    page.route = resolution.match.chain.at(index).route;
    page.state = stateAt(resolution, extra, index);
    page.widget = buildWidget(page.route->builder, page.state);
    return page;
}

Page Router::errorPage(const Resolution &resolution, const Extra &extra) const
{
    core::debugLog(QStringLiteral("[Router] ") + resolution.error);
    Page page;
    page.state = unmatchedState(resolution.location, extra, resolution.error);
    if (config_.notFoundBuilder)
        page.widget = buildWidget(config_.notFoundBuilder, page.state);
    else
        page.widget = new NotFoundScreen(page.state);
    return page;
}

void Router::applyGo(const Resolution &resolution, const Extra &extra)
{
    // An error replaces everything, the shell included. The stacks are emptied before the error
    // page is built.
    if (!resolution.error.isEmpty()) {
        root_->truncate(0);
        dropShellIfGone();
        root_->push(errorPage(resolution, extra));
        return;
    }
    std::vector<Layer> layers = sections(resolution, extra);
    // The lowest layer decides where the pages live; it is the one layer that can lie in a branch,
    // because sections() stops there.
    const int branch = layers.front().resolution.match.branch;
    if (branch < 0) {
        // Starting from 0 also removes the shell, since a shell page is never kept by the
        // comparison.
        replaceWithLayers(*root_, 0, layers);
        dropShellIfGone();
        return;
    }
    // After a go the shell is the bottom page. One that lies higher, pushed above another page, is
    // torn down and built anew.
    if (root_->isEmpty() || !root_->at(0).isShell) {
        root_->truncate(0);
        dropShellIfGone();
        pushNewShell(branch);
    }
    // The lowest layer fills the branch and the rest goes above the shell. If "/billing" lies in a
    // branch and is the section of "/billing/invoices", the branch holds billing and the root
    // stack holds the shell and invoices.
    const Layer base = std::move(layers.front());
    layers.erase(layers.begin());
    replaceWithLayers(*root_, 1, layers);
    replaceWithChain(shell_->stack(branch), base.resolution, base.extra);
    shell_->setCurrentIndex(branch);
}

// Collects what a go shows, lowest layer first, by following each top-level route's section down
// until a layer lies in a branch or names no section.
std::vector<Router::Layer> Router::sections(const Resolution &resolution, const Extra &extra) const
{
    std::vector<Layer> layers{{resolution, extra}};
    QStringList seen{resolution.location.text};
    while (layers.front().resolution.match.branch < 0) {
        const QString up = upOf(layers.front().resolution);
        if (up.isEmpty())
            break;
        // Sections go through redirects as well, but get no extra: that belongs to the location
        // asked for.
        Resolution below = resolve(up, {});
        // A section that cannot be shown, or one met before, ends the way down.
        if (!below.error.isEmpty() || seen.contains(below.location.text) || seen.size() > config_.redirectLimit)
            break;
        seen << below.location.text;
        layers.insert(layers.begin(), Layer{std::move(below), {}});
    }
    return layers;
}

QString Router::upOf(const Resolution &resolution) const
{
    if (!resolution.match.matched())
        return {};
    // Empty parts are kept, so "/billing" splits into two parts while an empty section gives one
    // and is told apart by the count.
    QStringList segments = resolution.match.chain.front().route->up.split(u'/');
    if (segments.size() < 2)
        return {};
    for (QString &segment : segments) {
        // Parameter values are stored decoded and must be encoded again: "a/b" has to become
        // "a%2Fb" or it would turn into two segments.
        if (segment.startsWith(u':'))
            segment = QString::fromLatin1(
                QUrl::toPercentEncoding(resolution.match.pathParameters.value(segment.mid(1))));
    }
    return segments.join(u'/');
}

void Router::applyPush(const Resolution &resolution, const Extra &extra, std::shared_ptr<PageResult> result)
{
    // The error page goes above everything on the root stack, so popping it returns to what was
    // shown before.
    if (!resolution.error.isEmpty()) {
        Page page = errorPage(resolution, extra);
        page.result = std::move(result);
        root_->push(std::move(page));
        return;
    }
    const std::vector<size_t> indices = pageIndices(resolution.match);
    const int branch = resolution.match.branch;
    if (branch < 0) {
        // Screens of parent routes are not built for a top-level push. The list of indices is not
        // empty, because resolve() rejects a chain whose last route has no screen.
        Page page = buildPage(resolution, extra, indices.back());
        page.result = std::move(result);
        root_->push(std::move(page));
        return;
    }
    // The shell may lie above other pages, so its index is looked up. Pages above it are removed,
    // or the branch would stay hidden.
    const int shellIndex = shellIndexOnRoot();
    if (shellIndex >= 0)
        root_->truncate(shellIndex + 1);
    else
        pushNewShell(branch);
    PageStack &stack = shell_->stack(branch);
    if (stack.isEmpty()) {
        // A branch never shown gets the screens below the pushed one first.
        for (size_t k = 0; k + 1 < indices.size(); ++k)
            stack.push(buildPage(resolution, extra, indices[k]));
    }
    Page page = buildPage(resolution, extra, indices.back());
    page.result = std::move(result);
    stack.push(std::move(page));
    shell_->setCurrentIndex(branch);
}

void Router::replaceWithChain(PageStack &stack, const Resolution &resolution, const Extra &extra)
{
    replaceWithLayers(stack, 0, {Layer{resolution, extra}});
}

// Makes the stack from index from upwards show the layers, reusing the screens that already fit;
// pages below from are not touched.
void Router::replaceWithLayers(PageStack &stack, int from, const std::vector<Layer> &layers)
{
    struct Wanted {
        const Layer *layer;
        size_t index;
        bool leaf;
    };
    // The layers flattened into one list of pages, bottom first. It points into layers, which must
    // stay alive during the call.
    std::vector<Wanted> wanted;
    for (const Layer &layer : layers) {
        const std::vector<size_t> indices = pageIndices(layer.resolution.match);
        for (size_t k = 0; k < indices.size(); ++k)
            wanted.push_back({&layer, indices[k], k + 1 == indices.size()});
    }
    // Counts the pages that can stay, up to the first difference. Going from "/families/7" to a
    // nested "/families/7/edit" keeps the first screen and builds the second; a changed query
    // rebuilds both, as it is part of the compared location.
    int keep = from;
    while (keep < stack.size() && keep - from < int(wanted.size())) {
        const Page &page = stack.at(keep);
        const Wanted &want = wanted[size_t(keep - from)];
        const MatchedRoute &matched = want.layer->resolution.match.chain[want.index];
        if (page.isShell || page.route != matched.route ||
            page.state.location != matched.path + querySuffix(want.layer->resolution.location))
            break;
        // The screen shown on top of a layer is built again when an extra is
        // involved, so that it sees the new one.
        if (want.leaf && (page.state.extra.hasValue() || want.layer->extra.hasValue()))
            break;
        ++keep;
    }
    // Leftover pages go before new ones are built, so their awaited results complete with none
    // first.
    stack.truncate(keep);
    for (size_t k = size_t(keep - from); k < wanted.size(); ++k)
        stack.push(buildPage(wanted[k].layer->resolution, wanted[k].layer->extra, wanted[k].index));
}

void Router::pushLocation(const QString &location, const Extra &extra, std::shared_ptr<PageResult> result)
{
    // The lambda shares the result, so a deferred push still completes for its waiter.
    if (deferred([this, location, extra, result] { pushLocation(location, extra, result); }))
        return;
    {
        BusyScope busy(busy_);
        applyPush(resolve(location, extra), extra, std::move(result));
    }
    finish();
}

void Router::pushFactory(const ScreenFactory &factory, std::shared_ptr<PageResult> result)
{
    if (deferred([this, factory, result] { pushFactory(factory, result); }))
        return;
    {
        BusyScope busy(busy_);
        Page page;
        // A screen without a path takes over the state of the page below it, so location() does
        // not change, and refresh() checks the location underneath.
        if (const Page *top = topPage())
            page.state = top->state;
        page.result = std::move(result);
        // An empty factory gives null, which buildWidget() turns into an empty widget.
        page.widget = buildWidget([&factory](const RouteState &) { return factory ? factory() : nullptr; }, page.state);
        shownStack().push(std::move(page));
    }
    finish();
}

int Router::shellIndexOnRoot() const
{
    for (int i = 0; i < root_->size(); ++i) {
        if (root_->at(i).isShell)
            return i;
    }
    return -1;
}

// The starting branch is passed to the constructor, so the later setCurrentIndex() with the same
// index emits no signal.
NavigationShell &Router::pushNewShell(int currentIndex)
{
    const ShellRoute *route = matcher_.shell();
    shell_ = new NavigationShell(this, int(route->branches.size()), currentIndex);
    QWidget *frame = nullptr;
    try {
        frame = route->builder(shell_);
    } catch (const std::exception &error) {
        core::debugLog(QStringLiteral("[Router] shell failed: ") + QString::fromUtf8(error.what()));
    }
    // A builder that threw or returned null gets a plain frame holding the navigator, so the
    // branches can be shown all the same.
    if (!frame) {
        frame = new QWidget;
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(shell_->navigator());
    }
    Page page;
    page.isShell = true;
    page.widget = frame;
    root_->push(std::move(page));
    return *shell_;
}

void Router::dropShellIfGone()
{
    // Does nothing while a shell page is still on the root stack, so callers remove pages first.
    if (!shell_ || shellIndexOnRoot() >= 0)
        return;
    NavigationShell *shell = shell_;
    // shell_ is cleared before the branches are emptied, so the router no longer counts on this
    // shell. Deletion waits for the event loop because the navigation may have started inside the
    // shell.
    shell_ = nullptr;
    shell->clear();
    shell->deleteLater();
}

// The page the user sees: the root's top or, if that is the shell, the current branch's top. The
// pointer holds until that stack next changes.
const Page *Router::topPage() const
{
    if (root_->isEmpty())
        return nullptr;
    const Page &top = root_->top();
    if (!top.isShell)
        return &top;
    if (!shell_)
        return nullptr;
    const PageStack &stack = shell_->stack(shell_->currentIndex());
    return stack.isEmpty() ? nullptr : &stack.top();
}

PageStack &Router::shownStack()
{
    if (!root_->isEmpty() && root_->top().isShell && shell_)
        return shell_->stack(shell_->currentIndex());
    return *root_;
}

void Router::finish()
{
    emit changed();
    // Read after changed() because a handler may have navigated. That inner call has then reported
    // the new location already, and the comparison avoids a second signal.
    const QString now = location();
    if (now != reportedLocation_) {
        // Stored before the signal, so a handler that navigates compares against the new value.
        reportedLocation_ = now;
        emit locationChanged(now);
    }
}

// True means the call was queued, and the caller must return without touching the stacks.
bool Router::deferred(std::function<void()> call)
{
    if (busy_ == 0)
        return false;
    // Runs from the event loop once the current navigation is over, and is dropped if the router
    // is destroyed first.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

} // namespace zumbel::platform::router

#include "moc_router.cpp"
