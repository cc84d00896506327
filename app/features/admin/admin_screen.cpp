/*
 * Builds a menu of navigation tiles from a static table and keeps its words, colours and billing
 * entry current. The constructor walks the table once to create section labels and tiles, connects
 * each tile to a push of its route, and ends with a first render(). The watcher's callback runs
 * render() again, which walks the same table and reaches the widgets through sections_ (by
 * position) and tiles_ (by route). Widgets are created once and afterwards only changed, so both
 * walks must see the same table in the same order.
 */
#include "app/features/admin/admin_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/school/school_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/navigation_tile.h"
#include "platform/ui/text_label.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::NavigationTile;

namespace {

// One tile of the menu. The route is both the navigation target and the key in tiles_, so two
// specs must not share one: the later insert would replace the earlier pointer, and render() would
// leave the first tile without text.
struct TileSpec {
    const char *route;
    const char *icon;
    const char *titleKey;
    const char *subtitleKey;
    QColor accent;
};

struct Section {
    const char *labelKey;
    QList<TileSpec> tiles;
};

// Built on the first call and kept until the program ends, so the references that the constructor
// and render() iterate over stay valid.
const QList<Section> &sections()
{
    static const QList<Section> list{
        {"adminSectionSchool",
         {{"/admin/school-settings", "settings", "adminSchoolSettings", "adminSchoolSettingsSubtitle",
           QColor(0x9D, 0xC4, 0x9C)}}},
        {"adminSectionPeople",
         {{"/admin/children", "child_care", "adminManageChildren", "adminManageChildrenSubtitle",
           QColor(0xF5, 0xB8, 0x8C)},
          {"/admin/classes", "class", "adminManageClasses", "adminManageClassesSubtitle", QColor(0xA5, 0xD4, 0xDC)},
          {"/admin/staff", "badge", "adminStaffManagement", "adminStaffManagementSubtitle", QColor(0xC3, 0xAE, 0xE0)}}},
        {"adminSectionOperations",
         {{"/billing", "account_balance_wallet", "adminBilling", "adminBillingSubtitle", QColor(0xF5, 0xC4, 0x30)},
          {"/admin/incidents", "report_problem", "adminIncidentReports", "adminIncidentReportsSubtitle",
           QColor(0xE7, 0x9A, 0x9A)},
          {"/admin/audit", "history", "adminAuditLog", "adminAuditLogSubtitle", QColor(0x8C, 0xA8, 0xD8)}}},
    };
    return list;
}

} // namespace

AdminScreen::AdminScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("adminScreen"));
    // A menu: nothing to load.
    PageScaffold page(
        this, {.name = QStringLiteral("admin"), .shimmerRows = 0, .margins = QMargins(16, 8, 16, 24), .spacing = 8});
    bar_ = page.titleBar();
    bar_->backButton()->hide();
    page.states()->showContent();
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();
    for (const Section &section : sections()) {
        auto *label = new platform::ui::TextLabel(content);
        label->setObjectName(QStringLiteral("adminSection_") + QString::fromLatin1(section.labelKey));
        QFont font = label->font();
        font.setPointSizeF(10);
        font.setWeight(QFont::Black);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        label->setFont(font);
        label->setContentsMargins(4, 12, 0, 2);
        column->addWidget(label);
        // Appended in table order, since render() finds a label by counting sections, not by key.
        sections_ << label;
        for (const TileSpec &spec : section.tiles) {
            const QString route = QString::fromLatin1(spec.route);
            auto *tile = new NavigationTile(QString(), content);
            // The last path part names the tile: "/admin/school-settings" gives
            // "adminTile_school-settings" and "/billing" gives "adminTile_billing".
            tile->setObjectName(QStringLiteral("adminTile_") + route.section(QLatin1Char('/'), -1));
            tile->setIconName(QString::fromLatin1(spec.icon), spec.accent);
            column->addWidget(tile);
            tiles_.insert(route, tile);
            // The lambda holds its own copy of the route, because the local one ends with this
            // pass of the loop.
            connect(tile, &QAbstractButton::clicked, this,
                    [this, route] { container_->read(routerProvider)->push(route); });
        }
    }
    column->addStretch();
    // Has to come last: render() uses bar_, sections_ and tiles_, and the labels and tiles above
    // were made without text.
    render();
}

// Needs a known user and the module switched on, then one of three roles. A user without a role
// gets false, because an empty optional equals none of the enum values.
bool AdminScreen::showsBilling(const std::optional<AppUser> &user, bool billingModule)
{
    if (!user || !billingModule)
        return false;
    const std::optional<ZumbelRole> role = user->role();
    return role == ZumbelRole::superAdmin || role == ZumbelRole::admin || role == ZumbelRole::headmaster;
}

void AdminScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    bar_->setTitle(t("adminTitle"));
    const QColor secondary = themeColors(this).textSecondary;
    int index = 0;
    for (const Section &section : sections()) {
        QLabel *label = sections_[index++];
        label->setText(t(section.labelKey));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name()));
        for (const TileSpec &spec : section.tiles) {
            NavigationTile *tile = tiles_.value(QString::fromLatin1(spec.route));
            tile->setTitle(t(spec.titleKey));
            tile->setSubtitle(t(spec.subtitleKey));
        }
    }
    // Both are watched so the tile comes and goes with them; while either
    // loads there is no billing.
    const auto user = watcher_->watch(authNotifierProvider);
    const auto modules = watcher_->watch(schoolModulesProvider);
    // A user state without a value is passed on as none, which showsBilling() turns into false.
    // Without a modules value the billing flag of the defaults is used.
    const std::optional<AppUser> held = user.hasValue() ? user.value() : std::nullopt;
    const bool billing = modules.hasValue() ? modules.value().billing() : SchoolModules::defaults().billing();
    // The table must keep its "/billing" entry: value() yields a null pointer for an unknown
    // route, and setVisible() is called on the result directly.
    tiles_.value(QStringLiteral("/billing"))->setVisible(showsBilling(held, billing));
}

} // namespace zumbel

#include "moc_admin_screen.cpp"
