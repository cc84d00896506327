/*
 * Maps URL paths to newly built screens and keeps the shown location in step with the sign-in
 * state. appRouterOverride makes a Router from appRouterConfig and ties an AuthRefreshNotifier to
 * it. Each refresh signal calls Router::refresh, and the config's redirect hook reads
 * authNotifierProvider and lets signInRedirect decide. What identifies a page travels in its path
 * or query, while extra carries values a plain URL cannot hold, so builders must cope with a
 * location that has none.
 */
#include "app/app_router.h"

#include "app/features/admin/admin_screen.h"
#include "app/features/admin/audit_log_screen.h"
#include "app/features/admin/invite_codes_screen.h"
#include "app/features/admin/school_settings_screen.h"
#include "app/features/admin/staff_invite_screen.h"
#include "app/features/announcements/announcements_screen.h"
#include "app/features/auth/login_screen.h"
#include "app/features/auth/splash_screen.h"
#include "app/features/auth/waiting_access_screen.h"
#include "app/features/billing/billing_hub_screen.h"
#include "app/features/billing/billing_settings_screen.h"
#include "app/features/billing/fee_templates_screen.h"
#include "app/features/billing/generate_invoices_screen.h"
#include "app/features/billing/invoice_detail_screen.h"
#include "app/features/billing/invoices_screen.h"
#include "app/features/billing/overdue_screen.h"
#include "app/features/calendar/calendar_screen.h"
#include "app/features/children/add_child_screen.h"
#include "app/features/children/child_profile_screen.h"
#include "app/features/children/manage_children_screen.h"
#include "app/features/classes/class_detail_screen.h"
#include "app/features/classes/class_list_screen.h"
#include "app/features/classes/manage_classes_screen.h"
#include "app/features/daily_log/daily_log_screen.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/families/families_screen.h"
#include "app/features/families/family_detail_screen.h"
#include "app/features/families/family_tab.h"
#include "app/features/incidents/child_incidents_screen.h"
#include "app/features/incidents/incident_report_screen.h"
#include "app/features/incidents/incidents_list_screen.h"
#include "app/features/messages/messages_screen.h"
#include "app/features/messages/thread_screen.h"
#include "app/features/photos/photo_gallery_screen.h"
#include "app/features/photos/photo_upload_screen.h"
#include "app/features/profile/profile_screen.h"
#include "app/features/shell/main_shell.h"
#include "app/features/weekly_content/weekly_content_screen.h"

namespace zumbel {

using namespace platform::state;
using platform::router::Route;
using platform::router::RouteState;
using platform::router::ShellBranch;
using platform::router::ShellRoute;

// Both listeners capture this, so the notifier has to stay alive for as long as they can be
// called.
AuthRefreshNotifier::AuthRefreshNotifier(Ref ref)
{
    // The event's content is ignored: the redirect hook reads the sign-in state for itself, so the
    // signal only says that it is worth asking again.
    ref.listen(authStateStreamProvider, [this](const auto *, const auto &) { emit refresh(); });
    // A loading state is passed over because signInRedirect answers "stay" for it anyway. Once
    // settled, the state emits whether or not it holds a user, so signing out moves the location
    // just as signing in does.
    ref.listen(authNotifierProvider, [this](const auto *, const AsyncValue<std::optional<AppUser>> &next) {
        if (!next.isLoading())
            emit refresh();
    });
}

// Each target page accepts its own case, which ends the chain of redirects: without the path
// comparisons, /login would redirect to /login again. Signed out at /billing gives /login; after a
// staff sign-in /login gives /home, and /home stays. The location first asked for is not
// remembered, so that user ends on /home and not on /billing.
std::optional<QString> signInRedirect(const AsyncValue<std::optional<AppUser>> &state, const QString &path)
{
    // This has to come before the user is looked at: a state still loading may hold no user yet,
    // and would be taken for signed out and sent to /login. Staying put keeps /splash up during
    // the start.
    if (state.isLoading())
        return std::nullopt;
    // From here on the state is settled, and an empty user counts as signed out whatever led to
    // it.
    const std::optional<AppUser> user = heldUser(state);
    const QString login = QStringLiteral("/login");
    const QString waiting = QStringLiteral("/waiting");
    if (!user)
        return path == login ? std::nullopt : std::optional(login);
    // A parent-only account has no place in the staff application.
    if (!user->hasStaffRole())
        return path == waiting ? std::nullopt : std::optional(waiting);
    // These three pages serve only those not yet let in. /waiting is among them so that an account
    // found to have a staff role at a later refresh moves on by itself.
    if (path == login || path == QStringLiteral("/splash") || path == waiting)
        return QStringLiteral("/home");
    // The remaining paths are left alone for staff, /home included, so the redirect above settles
    // after one step.
    return std::nullopt;
}

namespace {

// Makes a route that has no builder and so no screen of its own; it only hands over to the path
// that target works out. target must answer a path for whatever state it gets, since there is no
// way to say "stay" through it. It is copied into the lambda, which outlives this call.
Route redirectRoute(const QString &path, std::function<QString(const RouteState &)> target)
{
    return Route{.path = path,
                 .redirect = [target](const RouteState &state) -> std::optional<QString> { return target(state); }};
}

// ":classId" under a class list. Under "/classes" the back arrow shows only
// when the list said so (extra true); under "/admin/classes" always.
Route classDetail(ProviderContainer *scope, bool backOnlyWhenAsked)
{
    // The path has no leading slash because the route is nested: under "/classes" it stands for
    // /classes/42, under "/admin/classes" for /admin/classes/42. The first shows inside the shell,
    // the second outside it.
    return Route{.path = ":classId", .builder = [scope, backOnlyWhenAsked](const RouteState &state) -> QWidget * {
                     // An extra that yields no bool counts as false. With backOnlyWhenAsked true
                     // and no extra, this is false || false, so no arrow; with an extra of true it
                     // is false || true. With backOnlyWhenAsked false the first half is already
                     // true and extra is not looked at.
                     const bool back = !backOnlyWhenAsked || state.extra.as<bool>().value_or(false);
                     return new ClassDetailScreen(*scope, state.pathParameter("classId").value_or(QString()), back);
                 }};
}

// The subject and closed flag come in the extra map; without them the
// thread shows its default title and counts as open.
QWidget *threadScreen(ProviderContainer &scope, const RouteState &state)
{
    // Without a map in extra an empty one stands in, and value() then gives invalid variants. Both
    // type checks below fail on those, which leads to the defaults.
    const QVariantMap extra = state.extra.as<QVariantMap>().value_or(QVariantMap());
    const QVariant subject = extra.value(QStringLiteral("subject"));
    const QVariant closed = extra.value(QStringLiteral("isClosed"));
    // The types are compared exactly because QVariant converts freely: a number would pass as a
    // subject through toString(), and the text "true" would pass as a closed flag through
    // toBool(). Here an isClosed holding the int 1 still counts as open.
    return new ThreadScreen(scope, state.pathParameter(QStringLiteral("threadId")).value_or(QString()),
                            subject.typeId() == QMetaType::QString ? std::optional(subject.toString()) : std::nullopt,
                            closed.typeId() == QMetaType::Bool && closed.toBool());
}

// Wraps a single root route as a branch of the shell. Further pages of a branch go into that
// route's own routes, as classDetail does under /classes.
ShellBranch branch(Route only)
{
    return ShellBranch{.routes = {std::move(only)}};
}

} // namespace

// The result is a description only: a screen comes into being when its builder runs, and each run
// makes a new one. The builders keep no pointer to what they return, so whoever calls them has to
// take ownership.
platform::router::RouterConfig appRouterConfig(ProviderContainer &container, const QString &initialLocation)
{
    // The builders and the redirect hook copy this pointer and run long after this function has
    // returned, so the container must outlive the config and the router made from it.
    ProviderContainer *scope = &container;
    // This is a static setting shared by the child profile screens, not a part of the config, and
    // each call of this function sets it again. The lambda captures nothing and takes the
    // container as an argument, so it does not depend on the container passed here. It is set
    // before the table exists, so no profile from this table can be built without it.
    ChildProfileScreen::setFamilyTabBuilder(
        [](ProviderContainer &owner, const Child &child, bool canEdit, QWidget *parent) -> QWidget * {
            return new families::FamilyTab(owner, child, canEdit, parent);
        });
    platform::router::RouterConfig config;
    // With the default of /splash the start page stays while the sign-in state loads; then
    // signInRedirect sends it to /login, /waiting or /home.
    config.initialLocation = initialLocation;
    // The state is read afresh at each call and not watched; asking again after a change is the
    // task of AuthRefreshNotifier. Because the hook sits on the config and not on single routes, a
    // new route needs no sign-in check of its own.
    config.redirect = [scope](const RouteState &state) {
        return signInRedirect(scope->read(authNotifierProvider), state.path);
    };

    // The routes ahead of the ShellRoute stand outside it and are built without MainShell around
    // them. Their up names the parent page by path, because the table does not nest them:
    // /billing/templates is a sibling of /billing here, not its child. The gallery is listed
    // twice, with true passed at /photos/gallery and the screen's default at /gallery within the
    // shell.
    config.routes = {
        Route{.path = "/splash",
              .builder = [scope](const RouteState &) -> QWidget * { return new SplashScreen(*scope); }},
        Route{.path = "/login",
              .builder = [scope](const RouteState &) -> QWidget * { return new LoginScreen(*scope); }},
        Route{.path = "/waiting",
              .builder = [scope](const RouteState &) -> QWidget * { return new WaitingAccessScreen(*scope); }},
        Route{.path = "/families/:familyId",
              .builder = [scope](const RouteState &state) -> QWidget * {
                  // A missing parameter becomes an empty id instead of an error; the other
                  // builders that take an id from the path do the same.
                  return new families::FamilyDetailScreen(*scope, state.pathParameter("familyId").value_or(QString()));
              },
              .up = "/families"},
        Route{.path = "/billing",
              .builder = [scope](const RouteState &) -> QWidget * { return new BillingHubScreen(*scope); },
              .up = "/admin"},
        redirectRoute("/billing/families", [](const RouteState &) { return QStringLiteral("/families"); }),
        redirectRoute(
            "/billing/families/:familyId",
            [](const RouteState &s) { return "/families/" + s.pathParameter("familyId").value_or(QString()); }),
        Route{.path = "/billing/templates",
              .builder = [scope](const RouteState &) -> QWidget * { return new FeeTemplatesScreen(*scope); },
              .up = "/billing"},
        Route{.path = "/billing/settings",
              .builder = [scope](const RouteState &) -> QWidget * { return new BillingSettingsScreen(*scope); },
              .up = "/billing"},
        Route{.path = "/billing/invoices",
              .builder = [scope](const RouteState &) -> QWidget * { return new InvoicesScreen(*scope); },
              .up = "/billing"},
        Route{.path = "/billing/invoices/:id",
              .builder = [scope](const RouteState &s) -> QWidget * {
                  // The id from the path is enough to open the page. The details in extra are an
                  // addition that the opening page may pass along, and the screen has to manage
                  // without them when the location is opened by its URL alone.
                  return new InvoiceDetailScreen(*scope, s.pathParameter("id").value_or(QString()),
                                                 s.extra.as<FeeAssignmentWithDetails>());
              },
              .up = "/billing/invoices"},
        Route{.path = "/billing/overdue",
              .builder = [scope](const RouteState &) -> QWidget * { return new OverdueScreen(*scope); },
              .up = "/billing"},
        Route{.path = "/billing/generate",
              .builder = [scope](const RouteState &) -> QWidget * { return new GenerateInvoicesScreen(*scope); },
              .up = "/billing"},
        Route{.path = "/child/:childId",
              .builder = [scope](const RouteState &state) -> QWidget * {
                  return new ChildProfileScreen(*scope, state.pathParameter("childId").value_or(QString()));
              },
              .up = "/classes"},
        Route{.path = "/daily-log/:classId",
              .builder = [scope](const RouteState &state) -> QWidget * {
                  // The path names the class only; the day and the child come out of extra. They
                  // are unpacked together, so both belong to the same request.
                  const DailyLogTarget target = dailyLogTarget(state.extra);
                  return new DailyLogScreen(*scope, state.pathParameter("classId").value_or(QString()), target.date,
                                            target.childId);
              },
              .up = "/classes"},
        Route{.path = "/weekly-content/:classId",
              .builder = [scope](const RouteState &s) -> QWidget * {
                  return new WeeklyContentScreen(*scope, s.pathParameter("classId").value_or(QString()));
              },
              .up = "/classes"},
        Route{.path = "/child/:childId/incidents",
              .builder = [scope](const RouteState &s) -> QWidget * {
                  // The text in extra is only for display, and "Child" stands in when it is
                  // missing; the id alone says whose incidents these are. The up path repeats
                  // :childId, so the parameter must keep the same name in both patterns.
                  return new ChildIncidentsScreen(*scope, s.pathParameter("childId").value_or(QString()),
                                                  s.extra.as<QString>().value_or(QStringLiteral("Child")));
              },
              .up = "/child/:childId"},
        Route{.path = "/incident/new",
              .builder = [scope](const RouteState &s) -> QWidget * {
                  // A query parameter is not part of the route's path, so /incident/new matches
                  // just as /incident/new?childId=42 does. It is passed on without a fallback, and
                  // the screen has to accept its absence. The classId of /add-child and
                  // /photos/upload is handled the same way.
                  return new IncidentReportScreen(*scope, s.queryParameter("childId"));
              },
              .up = "/home"},
        Route{.path = "/add-child",
              .builder = [scope](const RouteState &state) -> QWidget * {
                  return new AddChildScreen(*scope, state.queryParameter("classId"));
              },
              .up = "/admin/children"},
        Route{.path = "/photos/gallery",
              .builder = [scope](const RouteState &) -> QWidget * { return new PhotoGalleryScreen(*scope, true); },
              .up = "/gallery"},
        Route{.path = "/photos/upload",
              .builder = [scope](const RouteState &s) -> QWidget * {
                  return new PhotoUploadScreen(*scope, s.queryParameter("classId"));
              },
              .up = "/gallery"},
        Route{.path = "/admin/staff",
              .builder = [scope](const RouteState &) -> QWidget * { return new StaffInviteScreen(*scope); },
              .up = "/admin"},
        Route{.path = "/admin/children",
              .builder = [scope](const RouteState &) -> QWidget * { return new ManageChildrenScreen(*scope); },
              .up = "/admin"},
        Route{.path = "/admin/invite-codes",
              .builder = [scope](const RouteState &) -> QWidget * { return new InviteCodesScreen(*scope); },
              .up = "/admin"},
        Route{.path = "/admin/incidents",
              .builder = [scope](const RouteState &) -> QWidget * { return new IncidentsListScreen(*scope); },
              .up = "/admin"},
        Route{.path = "/admin/audit",
              .builder = [scope](const RouteState &) -> QWidget * { return new AuditLogScreen(*scope); },
              .up = "/admin"},
        Route{.path = "/admin/school-settings",
              .builder = [scope](const RouteState &) -> QWidget * { return new SchoolSettingsScreen(*scope); },
              .up = "/admin"},
        Route{.path = "/messages/thread/:threadId",
              .builder = [scope](const RouteState &s) -> QWidget * { return threadScreen(*scope, s); },
              .up = "/messages"},
        Route{.path = "/admin/classes",
              .builder = [scope](const RouteState &) -> QWidget * { return new ManageClassesScreen(*scope); },
              .routes = {classDetail(scope, false)},
              .up = "/admin"},
        ShellRoute{.builder = [scope](platform::router::NavigationShell *shell) -> QWidget * {
                       // The router hands over the shell when it builds this frame, so it arrives
                       // as an argument, while the container is captured as in the other builders.
                       // The branches below share this one frame.
                       return new MainShell(*scope, shell);
                   },
                   .branches =
                       {
                           branch(Route{.path = "/home",
                                        .builder = [scope](const RouteState &)
                                            -> QWidget * { return new DashboardScreen(*scope); }}),
                           branch(
                               Route{.path = "/classes",
                                     .builder = [scope](const RouteState &)
                                         -> QWidget * { return new ClassListScreen(*scope); },
                                     .routes = {classDetail(scope, true)}}),
                           branch(Route{.path = "/calendar",
                                        .builder = [scope](const RouteState &)
                                            -> QWidget * { return new CalendarScreen(*scope); }}),
                           branch(Route{.path = "/families",
                                        .builder = [scope](const RouteState &)
                                            -> QWidget * { return new families::FamiliesScreen(*scope); }}),
                           branch(Route{.path = "/announcements",
                                        .builder = [scope](const RouteState &)
                                            -> QWidget * { return new AnnouncementsScreen(*scope); }}),
                           branch(
                               Route{.path = "/messages",
                                     .builder =
                                         [scope](
                                             const RouteState &) -> QWidget * { return new MessagesScreen(*scope); }}),
                           branch(
                               Route{.path = "/gallery",
                                     .builder =
                                         [scope](const RouteState &) -> QWidget
                                                                         * { return new PhotoGalleryScreen(*scope); }}),
                           branch(
                               Route{.path = "/admin",
                                     .builder =
                                         [scope](const RouteState &) -> QWidget * { return new AdminScreen(*scope); }}),
                           branch(
                               Route{
                                   .path = "/profile",
                                   .builder =
                                       [scope](const RouteState &) -> QWidget * { return new ProfileScreen(*scope); }}),
                       }},
    };
    // No builder has run and no provider has been read up to here; the one lasting effect of the
    // call is the family tab builder set above.
    return config;
}

// Making the override builds nothing yet: the lambda runs when routerProvider is created, and
// takes the container from its ref. The router therefore always reads the sign-in state of the
// scope it is installed in.
Override appRouterOverride()
{
    return routerProvider.overrideWith([](Ref ref) {
        // The initial location is left out, so the router starts at /splash.
        auto router = std::make_shared<platform::router::Router>(appRouterConfig(ref.container()));
        // The notifier starts listening in its constructor, before it is connected. A refresh
        // emitted that early would reach nobody, but the redirect hook reads the current state
        // itself whenever it runs.
        auto *notifier = new AuthRefreshNotifier(ref);
        // The router becomes the owner, so Qt deletes the notifier together with it and nobody
        // else may.
        notifier->setParent(router.get());
        // Qt drops this connection by itself when either end is destroyed.
        QObject::connect(notifier, &AuthRefreshNotifier::refresh, router.get(), &platform::router::Router::refresh);
        // Holding the router is enough to keep the notifier alive too, as its child.
        return router;
    });
}

} // namespace zumbel

#include "moc_app_router.cpp"
