// The URL router: maps locations to screens through the route table, keeps
// the root navigation stack and the shell's branch stacks, applies the
// redirects on every navigation and on refresh(), and shows the result in its
// view widget.
#pragma once

#include "platform/router/location.h"
#include "platform/router/navigation_shell.h"
#include "platform/router/page_stack.h"
#include "platform/router/route.h"
#include "platform/router/route_matcher.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zumbel::platform::router {

class Router : public QObject {
    Q_OBJECT

public:
    // Throws RouterError for a route table it cannot work with; then goes to
    // the initial location.
    explicit Router(RouterConfig config, QObject *parent = nullptr);
    ~Router() override;

    // The widget that shows the router's screens.
    QWidget *view() const { return view_; }
    // Places view() in a content slot: added to a QStackedWidget and made
    // current, else added to the slot's layout (one is made when it has none).
    void attachTo(QWidget *contentSlot);

    // Location of the screen shown (a path-less screen shows the one below it).
    QString location() const;
    RouteState currentState() const;
    QWidget *currentScreen() const;
    // The shell while it is on the root stack, else null.
    NavigationShell *shell() const { return shell_; }
    // Pages on the root stack (the shell counts as one).
    int depth() const { return root_->size(); }
    // Whether pop() would remove a page.
    bool canPop() const;

    // Replaces the stacks with the location's screens (nested routes stack up).
    // A branch location keeps the other branches' stacks. A top-level route
    // with a section (Route::up) gets its section's screens below it, down to
    // one in the shell.
    void go(const QString &location, Extra extra = {});
    // Shows the location in place of the top page of the stack shown, which
    // is removed: what lay below it stays below. With nothing below, a go.
    void replace(const QString &location, Extra extra = {});
    // Puts the location's screen on top: a top-level route above everything,
    // a branch route on its branch's stack (switching to that branch).
    void push(const QString &location, Extra extra = {});
    // As push(); completes with the value the screen is popped with, or none
    // when it was popped without one or removed otherwise.
    QCoro::Task<std::optional<QVariant>> pushForResult(QString location, Extra extra = {});
    // Puts a screen without a path on top of the stack shown (the current
    // branch's while the shell is on top); the location stays.
    void pushScreen(ScreenFactory factory);
    QCoro::Task<std::optional<QVariant>> pushScreenForResult(ScreenFactory factory);
    // Removes the top page of the stack shown; the only page of a stack stays.
    bool pop(QVariant result = {});
    // Shows a shell branch with its stack as it was left; with initialLocation
    // (or the first time) the branch starts over at its initial location.
    void goBranch(int index, bool initialLocation = false);

public slots:
    // Runs the redirects against the current location again; moves only when
    // they answer another location. Connect the refresh signal here.
    void refresh();

signals:
    // After every navigation that changed what is shown.
    void changed();
    void locationChanged(const QString &location);

private:
    struct Resolution {
        Location location;
        RouteMatch match;
        QString error;
    };
    // One location a go shows, with its extra.
    struct Layer {
        Resolution resolution;
        Extra extra;
    };

    Resolution resolve(const QString &location, const Extra &extra) const;
    RouteState stateAt(const Resolution &resolution, const Extra &extra, size_t index) const;
    RouteState unmatchedState(const Location &location, const Extra &extra, const QString &error) const;
    Page buildPage(const Resolution &resolution, const Extra &extra, size_t index) const;
    Page errorPage(const Resolution &resolution, const Extra &extra) const;
    QWidget *buildWidget(const ScreenBuilder &builder, const RouteState &state) const;

    void applyGo(const Resolution &resolution, const Extra &extra);
    // What a go to resolution shows, lowest first: its sections (Route::up)
    // down to one in the shell or one without a section, then resolution.
    std::vector<Layer> sections(const Resolution &resolution, const Extra &extra) const;
    QString upOf(const Resolution &resolution) const;
    void applyPush(const Resolution &resolution, const Extra &extra, std::shared_ptr<PageResult> result);
    // Makes the stack hold the resolution's pages, keeping the unchanged ones below.
    void replaceWithChain(PageStack &stack, const Resolution &resolution, const Extra &extra);
    // The same for the pages of layers, from the stack's page from upwards.
    void replaceWithLayers(PageStack &stack, int from, const std::vector<Layer> &layers);
    void pushLocation(const QString &location, const Extra &extra, std::shared_ptr<PageResult> result);
    void pushFactory(const ScreenFactory &factory, std::shared_ptr<PageResult> result);

    int shellIndexOnRoot() const;
    NavigationShell &pushNewShell(int currentIndex);
    void dropShellIfGone();
    const Page *topPage() const;
    PageStack &shownStack();
    void finish();
    // True when a navigation is under way: the call is queued to run after it.
    bool deferred(std::function<void()> call);

    RouterConfig config_;
    RouteMatcher matcher_;
    QStringList branchInitial_;
    QPointer<QStackedWidget> view_;
    std::unique_ptr<PageStack> root_;
    NavigationShell *shell_ = nullptr;
    QString reportedLocation_;
    int busy_ = 0;
};

} // namespace zumbel::platform::router
