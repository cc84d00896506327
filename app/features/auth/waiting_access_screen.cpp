/*
 * Builds the page for a signed-in user who has no access yet and keeps its words in step with the
 * state. The constructor lays out the widgets without texts; render() then fills them from the
 * translations, the auth state and accessRemovedProvider, and runs again when the watcher reports
 * a change. The two buttons start coroutines that act on the auth notifier alone. Their outcome
 * reaches the page only through the watched state, not through a return value.
 */
#include "app/features/auth/waiting_access_screen.h"

#include "app/features/auth/auth_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/section_card.h"
#include "platform/ui/text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

WaitingAccessScreen::WaitingAccessScreen(platform::state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("waitingAccessScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the inner page follow the width of the view, so that the labels wrap and only the
    // height needs scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    // Works with the row at the end of the constructor: the page grows with the window up to 480
    // pixels and is centred beyond that.
    page->setMaximumWidth(480);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 48, 32, 32);
    column->setSpacing(16);

    auto *icon = new platform::ui::TextLabel(page);
    icon->setFixedSize(88, 88);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(KitIcons::pixmap(QStringLiteral("hourglass_empty"), 44, QColor(0xC9, 0x8A, 0x00)));
    icon->setStyleSheet(QStringLiteral("background-color: rgba(245, 196, 48, 0.22); border-radius: 24px;"));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    title_ = new platform::ui::TextLabel(page);
    title_->setProperty("textRole", QStringLiteral("headlineSmall"));
    line1_ = new platform::ui::TextLabel(page);
    line2_ = new platform::ui::TextLabel(page);
    line1_->setObjectName(QStringLiteral("waitingExplanation"));
    // Wrapping is set on all three because translated sentences differ in length and the page can
    // be narrow.
    for (QLabel *label : {title_, line1_, line2_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    line1_->setProperty("textRole", QStringLiteral("bodyMedium"));
    line2_->setProperty("textRole", QStringLiteral("bodyMedium"));
    column->addWidget(title_);
    column->addWidget(line1_);
    column->addWidget(line2_);

    // Held twice: the local pointer gives access to contentLayout(), while the member is a plain
    // QFrame, which is enough for showing and hiding it.
    auto *card = new platform::ui::SectionCard(QString(), page);
    emailCard_ = card;
    emailCard_->setObjectName(QStringLiteral("waitingEmailCard"));
    auto *cardRow = new QHBoxLayout();
    card->contentLayout()->addLayout(cardRow);
    auto *person = new platform::ui::TextLabel(emailCard_);
    person->setPixmap(KitIcons::pixmap(QStringLiteral("person_outline"), 24, QColor(0x6B, 0x7C, 0x6D)));
    auto *texts = new QVBoxLayout();
    emailLabel_ = new platform::ui::TextLabel(emailCard_);
    emailLabel_->setProperty("textRole", QStringLiteral("labelSmall"));
    email_ = new platform::ui::TextLabel(emailCard_);
    email_->setObjectName(QStringLiteral("waitingEmail"));
    email_->setProperty("textRole", QStringLiteral("titleSmall"));
    // Lets the user select and copy the address to pass it on.
    email_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(emailLabel_);
    texts->addWidget(email_);
    cardRow->addWidget(person);
    cardRow->addLayout(texts, 1);
    column->addWidget(emailCard_);

    checkAgain_ = new QPushButton(page);
    checkAgain_->setObjectName(QStringLiteral("checkAgainButton"));
    checkAgain_->setProperty("variant", QStringLiteral("filled"));
    signOut_ = new QPushButton(page);
    signOut_->setObjectName(QStringLiteral("signOutButton"));
    signOut_->setProperty("variant", QStringLiteral("outlined"));
    column->addSpacing(8);
    column->addWidget(checkAgain_);
    column->addWidget(signOut_);
    column->addStretch();

    auto *centre = new QWidget(scroll);
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->addStretch();
    // The page alone has a stretch factor, so it takes the width first. Once it reaches its
    // maximum, the rest goes to the empty stretches: 800 pixels of room leave 160 on each side.
    centreRow->addWidget(page, 1);
    centreRow->addStretch();
    scroll->setWidget(centre);

    // Each press starts its own reload; the last to finish sets the state.
    connect(checkAgain_, &QPushButton::clicked, this, [this] { checkAgain(container_); });
    // The returned task is dropped on purpose. A QCoro task starts at once and keeps running
    // without its handle.
    connect(signOut_, &QPushButton::clicked, this, [this] { signOut(container_); });
    render();
}

// Safe to repeat: it sets every text anew and creates no widgets. The watch() calls also tie the
// page to the providers it reads.
void WaitingAccessScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto user = heldUser(watcher_->watch(authNotifierProvider));
    title_->setText(texts->text(QStringLiteral("almostThere")));
    // Told apart only once the backend says so: until then, the usual words.
    const auto removedValue = watcher_->watch(accessRemovedProvider);
    // False while loading and after a failure, even if an older value is still held beside the
    // error. Only a clean, true answer switches both lines to the removed wording.
    const bool removed = removedValue.hasValue() && !removedValue.hasError() && removedValue.value();
    line1_->setText(
        texts->text(removed ? QStringLiteral("waitingRemovedExplanation1") : QStringLiteral("waitingExplanation1")));
    line2_->setText(
        texts->text(removed ? QStringLiteral("waitingRemovedExplanation2") : QStringLiteral("waitingExplanation2")));
    emailLabel_->setText(texts->text(QStringLiteral("yourRegisteredEmail")));
    platform::ui::setButtonText(checkAgain_, texts->text(QStringLiteral("checkAgain")));
    platform::ui::setButtonText(signOut_, texts->text(QStringLiteral("signOut")));
    // The icon is a coloured picture and does not follow the style by itself, so it is drawn again
    // in the button's current text colour.
    const QColor iconColor = checkAgain_->palette().color(QPalette::ButtonText);
    checkAgain_->setIcon(KitIcons::icon(QStringLiteral("refresh"), 18, iconColor));

    // Without a held user the whole card goes. A user without an e-mail keeps the card, with an
    // empty address line.
    emailCard_->setVisible(user.has_value());
    if (user)
        email_->setText(user->user().email.value_or(QString()));
}

// Static and given the container, so that nothing after the wait touches the screen, which may be
// gone once the reload changes the state. The notifier handle lives in the coroutine until it
// ends.
QCoro::Task<void> WaitingAccessScreen::checkAgain(platform::state::ProviderContainer *container)
{
    auto notifier = authNotifierProvider.notifier(*container);
    co_await notifier->reload();
}

// Static for the same reason as checkAgain(): a successful sign-out can remove this screen before
// the coroutine resumes.
QCoro::Task<void> WaitingAccessScreen::signOut(platform::state::ProviderContainer *container)
{
    auto notifier = authNotifierProvider.notifier(*container);
    try {
        co_await notifier->signOut();
    } catch (...) {
        // A failed sign-out is not shown; the state and the screen stay.
    }
}

} // namespace zumbel

#include "moc_waiting_access_screen.cpp"
