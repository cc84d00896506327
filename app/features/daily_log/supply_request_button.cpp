/*
 * A button that opens the supply request sheet for one child at one school. The constructor stores
 * what the sheet needs, and each click builds a fresh sheet from it in showSheet().
 */
#include "app/features/daily_log/supply_request_button.h"

#include "app/features/daily_log/supply_request_sheet.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_adaptive_colors.h"

namespace zumbel {

// The container is kept as a plain pointer and not owned, so it has to outlive the button. Both
// ids are fixed for the button's lifetime.
SupplyRequestButton::SupplyRequestButton(platform::state::ProviderContainer &container, QString childId,
                                         QString schoolId, QWidget *parent)
    : QPushButton(parent), container_(&container), childId_(std::move(childId)), schoolId_(std::move(schoolId))
{
    setObjectName(QStringLiteral("supplyRequestButton"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    platform::ui::setButtonText(this, AppLocalizations::of(this)->text(QStringLiteral("supplyRequestTitle")));
    const auto c = ZumbelAdaptiveColors::of(this);
    setIcon(platform::ui::KitIcons::icon(QStringLiteral("inventory_2"), 18, c.textPrimary));
    setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 10px; "
                                 "color: %2; padding: 6px 12px;"
                                 " background: transparent; font-weight: 600; }")
                      .arg(c.border.name(), c.textPrimary.name()));
    connect(this, &QPushButton::clicked, this, [this] { showSheet(); });
}

QCoro::Task<void> SupplyRequestButton::showSheet()
{
    auto *host = platform::ui::WindowHost::of(this);
    // Built inside the host so that it finds the theme; the sheet takes it over.
    auto *sheet = new SupplyRequestSheet(*container_, childId_, schoolId_, host);
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet);
    // The sheet's bool answer is dropped, and no member is used after the wait, so the coroutine
    // itself does not need the button once the sheet is showing.
    co_await std::move(showing);
}

} // namespace zumbel

#include "moc_supply_request_button.cpp"
