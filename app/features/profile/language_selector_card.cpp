/*
 * Offers three language buttons and marks the one that matches the locale provider. A click only
 * passes the choice to the provider's notifier; the marking changes when the watcher calls render,
 * not in the click itself. An absent code stands for following the system throughout.
 */
#include "app/features/profile/language_selector_card.h"

#include "app/features/profile/profile_option_button.h"
#include "app/l10n/locale_notifier.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/mnemonic_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

LanguageSelectorCard::LanguageSelectorCard(platform::state::ProviderContainer &container, QWidget *parent)
    : SectionCard(QString(), parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("languageSelectorCard"));
    setIconName(QStringLiteral("language"));
    auto *row = new QHBoxLayout();
    row->setSpacing(10);
    english_ = new ProfileOptionButton(QStringLiteral("languageOptionEnglish"), this);
    english_->setEmoji(QStringLiteral("🇬🇧"));
    afrikaans_ = new ProfileOptionButton(QStringLiteral("languageOptionAfrikaans"), this);
    afrikaans_->setEmoji(QStringLiteral("🇿🇦"));
    system_ = new ProfileOptionButton(QStringLiteral("languageOptionSystem"), this);
    system_->setEmoji(QStringLiteral("⚙️"));
    // One table pairs each button with its code, so layout and click handling cannot drift apart.
    // Its order is the order on screen, and the equal stretch shares the width among the buttons.
    const std::pair<ProfileOptionButton *, std::optional<QString>> options[] = {
        {english_, QStringLiteral("en")}, {afrikaans_, QStringLiteral("af")}, {system_, std::nullopt}};
    for (const auto &[button, code] : options) {
        row->addWidget(button, 1);
        // The lambda keeps its own copy of the code, because the table is local to the constructor
        // while the connection lasts as long as the button.
        const std::optional<QString> chosen = code;
        connect(button, &QAbstractButton::clicked, this, [this, chosen] { choose(container_, chosen); });
    }
    contentLayout()->addLayout(row);
    render();
}

void LanguageSelectorCard::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    // Both the texts and the locale are watched, so a change of either redraws the card.
    const std::optional<QString> chosen = watcher_->watch(localeProvider);
    setTitle(texts->text(QStringLiteral("language")));
    platform::ui::setButtonText(english_, texts->text(QStringLiteral("languageEnglish")));
    platform::ui::setButtonText(afrikaans_, texts->text(QStringLiteral("languageAfrikaans")));
    platform::ui::setButtonText(system_, texts->text(QStringLiteral("languageSystem")));
    // With no stored choice the first two comparisons are false and only the system button is
    // selected. A code other than "en" or "af" would select none of the three.
    english_->setSelected(chosen == QStringLiteral("en"));
    afrikaans_->setSelected(chosen == QStringLiteral("af"));
    system_->setSelected(!chosen.has_value());
}

// Static, with the container passed in, so that resuming after the await touches no member of a
// card that may have been destroyed by then.
QCoro::Task<void> LanguageSelectorCard::choose(platform::state::ProviderContainer *container,
                                               std::optional<QString> code)
{
    auto notifier = localeProvider.notifier(*container);
    try {
        auto setting = notifier->setLocale(std::move(code));
        co_await std::move(setting);
    } catch (...) {
        // The language holds for this run; only storing it failed, and nothing here can mend that.
    }
}

} // namespace zumbel

#include "moc_language_selector_card.cpp"
