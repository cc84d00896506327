/*
 * Shows the held user's profile and runs the actions offered on it. The constructor builds the
 * widgets once and without texts; render() then fills them from the watched providers and from
 * local state such as the birthday and the flag for editing the name. The actions are coroutines:
 * they wait for a dialog or the backend, and the screen may be destroyed meanwhile, so those that
 * go on to use it check first that it still exists. Results reach the page either through the
 * local fields or by reloading the held user.
 */
#include "app/features/profile/profile_screen.h"

#include "app/core/db/database_providers.h"
#include "app/core/desktop/desktop_bootstrap.h"
#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/data/repositories/staff_repository.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/calendar/calendar_providers.h"
#include "app/features/profile/change_password_sheet.h"
#include "app/features/profile/language_selector_card.h"
#include "app/features/profile/profile_field_row.h"
#include "app/features/profile/profile_header.h"
#include "app/features/profile/theme_selector_card.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/navigation_tile.h"
#include "platform/ui/section_card.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitColors;
using platform::ui::KitIcons;
using platform::ui::WindowHost;

namespace {

// The label starts without text; render() sets it in upper case, so that a change of language
// reaches it too.
QLabel *sectionLabel(QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; letter-spacing: 1px;"));
    label->setProperty("textRole", QStringLiteral("labelMedium"));
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

platform::ui::SectionCard *infoCard(QWidget *parent)
{
    auto *card = new platform::ui::SectionCard(QString(), parent);
    card->contentLayout()->setSpacing(4);
    return card;
}

} // namespace

// Builds the whole tree before the first render(), which writes to nearly all of the widgets
// created here. The watcher's callback is render() as well, so it must be able to run at any time
// after construction and as often as needed.
ProfileScreen::ProfileScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("profileScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    // Nobody held yet: a progress ring in the centre.
    auto *waiting = new QWidget(stack_);
    auto *waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new platform::ui::Spinner(waiting), 0, Qt::AlignCenter);
    // The order of adding sets the page numbers used by render(): 0 is the waiting ring, 1 the
    // scrolling profile.
    stack_->addWidget(waiting);

    auto *scroll = new QScrollArea(stack_);
    scroll->setObjectName(QStringLiteral("profileScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    stack_->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);

    // The header sits inside the scrolled content, so it moves away with the page and does not
    // stay fixed above it.
    header_ = new ProfileHeader(content);
    contentColumn->addWidget(header_);

    auto *body = new QWidget(content);
    body->setMaximumWidth(640);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 24, 20, 32);
    column->setSpacing(0);

    personalLabel_ = sectionLabel(body);
    column->addWidget(personalLabel_);
    column->addSpacing(8);
    auto *personal = infoCard(body);
    personal->setObjectName(QStringLiteral("personalInformationCard"));
    emailRow_ = new ProfileFieldRow(QStringLiteral("profileEmailRow"), QStringLiteral("mail_outline"), personal);
    birthdayRow_ = new ProfileFieldRow(QStringLiteral("profileBirthdayRow"), QStringLiteral("cake"), personal);
    birthdayRow_->setTrailingIcon(QStringLiteral("add_circle_outline"));
    personal->contentLayout()->addWidget(emailRow_);
    personal->contentLayout()->addWidget(divider(personal));
    personal->contentLayout()->addWidget(birthdayRow_);
    column->addWidget(personal);
    column->addSpacing(24);

    workLabel_ = sectionLabel(body);
    column->addWidget(workLabel_);
    column->addSpacing(8);
    auto *work = infoCard(body);
    work->setObjectName(QStringLiteral("workDetailsCard"));
    roleRow_ = new ProfileFieldRow(QStringLiteral("profileRoleRow"), QStringLiteral("badge"), work);
    // Kept as a member because render() hides the line together with the school row; otherwise the
    // card would end in a stray divider.
    schoolDivider_ = divider(work);
    schoolRow_ = new ProfileFieldRow(QStringLiteral("profileSchoolRow"), QStringLiteral("school"), work);
    work->contentLayout()->addWidget(roleRow_);
    work->contentLayout()->addWidget(schoolDivider_);
    work->contentLayout()->addWidget(schoolRow_);
    column->addWidget(work);
    column->addSpacing(24);

    appearanceLabel_ = sectionLabel(body);
    column->addWidget(appearanceLabel_);
    column->addSpacing(8);
    column->addWidget(new ThemeSelectorCard(container, body));
    column->addSpacing(12);
    column->addWidget(new LanguageSelectorCard(container, body));
    column->addSpacing(24);

    securityLabel_ = sectionLabel(body);
    column->addWidget(securityLabel_);
    column->addSpacing(8);
    // The tile draws its own bordered card.
    changePassword_ = new platform::ui::NavigationTile(QString(), body);
    changePassword_->setObjectName(QStringLiteral("changePasswordTile"));
    changePassword_->setIconName(QStringLiteral("lock_outline"));
    column->addWidget(changePassword_);
    column->addSpacing(24);

    checkUpdates_ = new QPushButton(body);
    checkUpdates_->setObjectName(QStringLiteral("checkForUpdatesButton"));
    checkUpdates_->setProperty("variant", QStringLiteral("outlined"));
    signOut_ = new QPushButton(body);
    signOut_->setObjectName(QStringLiteral("profileSignOutButton"));
    signOut_->setProperty("variant", QStringLiteral("outlined"));
    deleteAccount_ = new QPushButton(body);
    deleteAccount_->setObjectName(QStringLiteral("deleteAccountButton"));
    deleteAccount_->setProperty("variant", QStringLiteral("text"));
    for (QPushButton *button : {checkUpdates_, signOut_, deleteAccount_}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(20, 20));
    }
    column->addWidget(checkUpdates_);
    column->addSpacing(12);
    column->addWidget(signOut_);
    column->addSpacing(8);
    column->addWidget(deleteAccount_);
    column->addStretch();

    // The body carries the stretch and takes the width first, up to its maximum of 640; the empty
    // stretches share what is left. At 1000 pixels that leaves 360, or 180 on either side, and the
    // body is centred.
    auto *bodyRow = new QHBoxLayout();
    bodyRow->addStretch();
    bodyRow->addWidget(body, 1);
    bodyRow->addStretch();
    contentColumn->addLayout(bodyRow, 1);
    scroll->setWidget(content);

    connect(header_, &ProfileHeader::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    connect(header_, &ProfileHeader::editRequested, this, &ProfileScreen::startEditing);
    connect(header_, &ProfileHeader::cancelRequested, this, &ProfileScreen::cancelEditing);
    // The lambdas for the coroutines drop the returned task. A QCoro task starts at once and runs
    // on without its Task object, so nothing here waits for the result, and the methods have to
    // deal with their own failures and with a screen that has gone.
    connect(header_, &ProfileHeader::saveRequested, this, [this] { saveName(); });
    connect(birthdayRow_->trailing(), &QToolButton::clicked, this, [this] { pickBirthday(); });
    connect(changePassword_, &QAbstractButton::clicked, this, [this] { changePassword(); });
    connect(checkUpdates_, &QPushButton::clicked, this, [] { checkForUpdates(); });
    connect(signOut_, &QPushButton::clicked, this, [this] { confirmSignOut(); });
    connect(deleteAccount_, &QPushButton::clicked, this, [this] { deleteAccount(); });

    // Icons and colours first, then texts, and the load last: loadDateOfBirth() runs up to its
    // first wait inside this call, and without an account it runs to its end, render() included.
    restyleButtons();
    render();
    loadDateOfBirth();
}

// Maps a role to its text key. A value that matches no case falls through to the teacher's text
// after the switch, so a role added later shows as a teacher until it gets a case of its own.
QString ProfileScreen::localizedRole(const AppLocalizations &texts, ZumbelRole role)
{
    switch (role) {
    case ZumbelRole::superAdmin:
        return texts.text(QStringLiteral("roleSuperAdmin"));
    case ZumbelRole::admin:
        return texts.text(QStringLiteral("roleAdmin"));
    case ZumbelRole::headmaster:
        return texts.text(QStringLiteral("roleHeadmaster"));
    case ZumbelRole::teacher:
        return texts.text(QStringLiteral("roleTeacher"));
    case ZumbelRole::tempTeacher:
        return texts.text(QStringLiteral("roleTempTeacher"));
    case ZumbelRole::parent:
        return texts.text(QStringLiteral("roleParent"));
    }
    return texts.text(QStringLiteral("roleTeacher"));
}

void ProfileScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icons and style sheets made by restyleButtons() hold fixed colours and do not follow the
    // palette, so a switch between light and dark has to make them anew.
    if (event->type() == QEvent::PaletteChange)
        restyleButtons();
}

void ProfileScreen::restyleButtons()
{
    // Red marks the two buttons that end something, sign-out and deletion; the update button keeps
    // the normal text colour.
    const KitColors colors = KitColors::of(this);
    const QColor red = colors.danger();
    checkUpdates_->setIcon(KitIcons::icon(QStringLiteral("system_update"), 20, colors.textPrimary));
    signOut_->setIcon(KitIcons::icon(QStringLiteral("logout"), 20, red));
    signOut_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(red.name()));
    deleteAccount_->setIcon(KitIcons::icon(QStringLiteral("delete_outline"), 20, red));
    deleteAccount_->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(red.name()));
}

// Writes the complete state of the page on each run, so callers change a field and then call it
// without saying what changed. It leaves the text in the name field alone, since a redraw would
// otherwise wipe out what the user is typing.
void ProfileScreen::render()
{
    // Both providers are watched before the early return below, so the screen also hears of
    // changes while it has no user to show.
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const std::optional<AppUser> user = heldUser(watcher_->watch(authNotifierProvider));
    stack_->setCurrentIndex(user ? 1 : 0);
    if (!user)
        return;

    // Without a role the label stays empty: the header then leaves out the role chip, while the
    // role row further down shows the text for no role.
    const std::optional<ZumbelRole> role = user->role();
    const std::optional<QString> roleLabel = role ? std::optional(localizedRole(*texts, *role)) : std::nullopt;
    // The upload may end after this screen is gone; the user's record still reloads.
    header_->setUser(*user, roleLabel, [container = QPointer<ProviderContainer>(container_)] {
        // The QPointer turns null when the container is destroyed. The callback holds the
        // container and not the screen, which also suits the header, as that keeps the callback of
        // the first call for a user.
        if (container)
            authNotifierProvider.notifier(*container)->reload();
    });
    header_->setEditing(editingName_, savingName_.isBusy());

    personalLabel_->setText(texts->text(QStringLiteral("personalInformation")).toUpper());
    emailRow_->setLabel(texts->text(QStringLiteral("emailAddress")));
    emailRow_->setValue(user->user().email.value_or(QString()));
    birthdayRow_->setLabel(texts->text(QStringLiteral("birthday")));
    // The loading flag is tested first, because dateOfBirth_ is empty during the load too and the
    // row would wrongly claim that no date is set. A loaded date appears as in "2 March 1990".
    if (loadingDateOfBirth_)
        birthdayRow_->setValue(texts->text(QStringLiteral("loading")));
    else if (!dateOfBirth_)
        birthdayRow_->setValue(texts->text(QStringLiteral("notSet")), true);
    else
        // The date library's default locale, not the app's language.
        birthdayRow_->setValue(QLocale(QLocale::English).toString(*dateOfBirth_, QStringLiteral("d MMMM yyyy")));
    birthdayRow_->setTrailingIcon(dateOfBirth_ ? QStringLiteral("edit") : QStringLiteral("add_circle_outline"));
    // Locked during the load for two reasons: the picker would open without the stored date, and
    // the end of the load would overwrite a date picked in the meantime.
    birthdayRow_->trailing()->setEnabled(!loadingDateOfBirth_);

    workLabel_->setText(texts->text(QStringLiteral("workDetails")).toUpper());
    roleRow_->setLabel(texts->text(QStringLiteral("role")));
    roleRow_->setValue(roleLabel.value_or(texts->text(QStringLiteral("noRoleAssigned"))));
    // The school shown is the name of the first role. hasRole() is asked beforehand because
    // first() must not be called on an empty list; an empty name hides both the row and its
    // divider.
    const QString schoolName = user->hasRole() ? user->roles().first().name() : QString();
    schoolDivider_->setVisible(!schoolName.isEmpty());
    schoolRow_->setVisible(!schoolName.isEmpty());
    schoolRow_->setLabel(texts->text(QStringLiteral("school")));
    schoolRow_->setValue(schoolName);

    appearanceLabel_->setText(texts->text(QStringLiteral("appearance")).toUpper());
    securityLabel_->setText(texts->text(QStringLiteral("security")).toUpper());
    changePassword_->setTitle(texts->text(QStringLiteral("changePassword")));
    changePassword_->setSubtitle(texts->text(QStringLiteral("updateAccountPassword")));
    platform::ui::setButtonText(checkUpdates_, texts->text(QStringLiteral("checkForUpdates")));
    platform::ui::setButtonText(signOut_, texts->text(QStringLiteral("signOut")));
    platform::ui::setButtonText(deleteAccount_, texts->text(QStringLiteral("deleteAccount")));
}

void ProfileScreen::startEditing()
{
    // The field is filled once, on entering the editor, and always from the held user, so text
    // left over from a cancelled edit does not come back. With no user held it starts empty.
    const std::optional<AppUser> user = heldUser(container_->read(authNotifierProvider));
    header_->nameField()->setText(user ? user->fullName() : QString());
    editingName_ = true;
    render();
}

void ProfileScreen::cancelEditing()
{
    // Just the flag is reset; the typed text stays in the hidden field until startEditing()
    // replaces it.
    editingName_ = false;
    render();
}

void ProfileScreen::showMessage(const QString &text)
{
    // Without a window host there is no place for the message, and it is dropped.
    if (auto *host = WindowHost::of(this))
        host->showMessage(platform::ui::MessageBarRequest(text));
}

QCoro::Task<void> ProfileScreen::loadDateOfBirth()
{
    // The screen can be destroyed during the request. The pointer then reads null, and no member
    // is touched after the wait until it has been checked.
    QPointer<ProfileScreen> self(this);
    auto *client = container_->read(backendClientProvider);
    const std::optional<platform::backend::AuthUser> account = client->auth().user();
    std::optional<QDate> date;
    // Without an account no request is sent; the empty date still goes through the steps at the
    // end, so the row leaves its loading state.
    if (account) {
        try {
            auto reading = client->from(QStringLiteral("user_profiles"))
                               .select(QStringLiteral("date_of_birth"))
                               .eq(QStringLiteral("id"), account->id)
                               .maybeSingle()
                               .execute();
            const QJsonValue row = co_await std::move(reading);
            // A reply that is not an object, such as null when no row matches, turns into an empty
            // object here. Its missing key gives an undefined value, which counts as no date, just
            // like a stored null.
            const QJsonValue value = row.toObject().value(QStringLiteral("date_of_birth"));
            if (!value.isNull() && !value.isUndefined()) {
                if (!value.isString())
                    throw platform::core::DecodeError(QStringLiteral("date_of_birth"), QStringLiteral("not text"));
                // The second parser gets its turn when the first finds no valid date, and just the
                // day of its result is used. If both fail, the date stays empty.
                QDate parsed = platform::core::parseDate(value.toString());
                if (!parsed.isValid())
                    parsed = platform::core::parseInstantAsWritten(value.toString()).date();
                if (parsed.isValid())
                    date = parsed;
            }
        } catch (...) {
            // Silent: the row shows "Not set".
            date.reset();
        }
    }
    if (!self)
        co_return;
    dateOfBirth_ = date;
    // Cleared on success and failure alike, so that render() replaces the loading text and unlocks
    // the birthday button.
    loadingDateOfBirth_ = false;
    render();
}

QCoro::Task<void> ProfileScreen::saveName()
{
    // Blanks around the name are cut off first, so a name of blanks alone counts as empty. In that
    // case nothing is sent and the editor stays open.
    const QString name = header_->nameField()->text().trimmed();
    const std::optional<AppUser> user = heldUser(container_->read(authNotifierProvider));
    if (name.isEmpty() || !user)
        co_return;
    // savingName_ is the object whose isBusy() render() passes to the header, where it swaps the
    // buttons for the ring. If the action does not start, this call ends without sending anything.
    platform::ui::WidgetAction action(this, *container_, savingName_);
    if (!action.started())
        co_return;
    // Texts and notifier are fetched before the first wait, because container_ is a member and
    // must not be read once the screen may be gone.
    const auto texts = container_->read(appLocalizationsProvider);
    auto notifier = authNotifierProvider.notifier(*container_);
    std::exception_ptr failure;
    try {
        auto updating = container_->read(authRepositoryProvider)->updateOwnName(user->id(), name);
        co_await std::move(updating);
    } catch (...) {
        failure = std::current_exception();
    }
    // After a failure editingName_ stays true, so the typed name remains in the field and can be
    // sent again.
    if (failure) {
        action.forWidget([&](ProfileScreen &screen) {
            screen.showMessage(texts->text(QStringLiteral("failedToUpdateName")) + failureText(*texts, failure));
        });
        co_return;
    }
    // The name is already stored at this point; if the container has gone, there is just no held
    // user left to refresh.
    if (!action.container())
        co_return;
    // The reload comes before editing ends. The other way round, the header could go back to the
    // label while the held user still has the old name.
    auto reloading = notifier->reload();
    co_await std::move(reloading);
    action.forWidget([](ProfileScreen &screen) { screen.editingName_ = false; });
}

QCoro::Task<void> ProfileScreen::pickBirthday()
{
    auto *host = WindowHost::of(this);
    if (!host)
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    const auto texts = container_->read(appLocalizationsProvider);
    // The picker opens on the stored date, or on the default when none is set, and its range runs
    // from the earliest birthday to today.
    auto *picker = new platform::ui::DatePicker(host, dateOfBirth_.value_or(defaultBirthday()), earliestBirthday(),
                                                QDate::currentDate());
    picker->setObjectName(QStringLiteral("birthdayPicker"));
    picker->setTitle(texts->text(QStringLiteral("selectYourBirthday")));
    picker->open();
    auto waiting = picker->result<QDate>();
    const std::optional<QDate> picked = co_await std::move(waiting);
    // Two ways to stop here: the picker was closed without a date, or the screen went away while
    // it was open.
    auto *live = action.widget();
    if (!picked || !live)
        co_return;
    // The user is read after the picker has closed, not before it opened, so the date goes to
    // whoever is held now; if nobody is, nothing is saved.
    const std::optional<AppUser> user = heldUser(action.container()->read(authNotifierProvider));
    if (!user)
        co_return;

    std::exception_ptr failure;
    try {
        auto updating = action.container()->read(authRepositoryProvider)->updateOwnDateOfBirth(user->id(), *picked);
        co_await std::move(updating);
    } catch (...) {
        failure = std::current_exception();
    }
    // The local date changes just after the backend has accepted it, so a failed save leaves the
    // old birthday in the row. Nothing is reloaded: the date is kept in this screen and not taken
    // from the held user.
    action.forWidget([&](ProfileScreen &screen) {
        if (failure) {
            screen.showMessage(texts->text(QStringLiteral("failedToSaveBirthday")) + failureText(*texts, failure));
        } else {
            screen.dateOfBirth_ = picked;
            screen.showMessage(texts->text(QStringLiteral("birthdaySaved")));
        }
        screen.render();
    });
}

QCoro::Task<void> ProfileScreen::changePassword()
{
    auto *host = WindowHost::of(this);
    if (!host)
        co_return;
    // Nothing of the screen is used after the wait, so no check for its survival is needed.
    auto opening = ChangePasswordSheet::open(container_, host);
    co_await std::move(opening);
}

QCoro::Task<void> ProfileScreen::checkForUpdates()
{
    // Called from a lambda without captures, so it uses no screen and can run on after this one
    // has closed.
    auto checking = DesktopBootstrap::checkForUpdatesNow();
    co_await std::move(checking);
}

namespace {

// A confirmation whose confirm button is destructive; cancel and dismissal answer false.
QCoro::Task<bool> askDestructive(WindowHost *host, std::shared_ptr<const AppLocalizations> texts, QString titleKey,
                                 QString message, QString confirmKey)
{
    // The parameters come in by value because a coroutine keeps such copies in its own frame
    // during the wait; references to the caller's temporary strings could dangle by then.
    platform::ui::ConfirmRequest request;
    request.title = texts->text(titleKey);
    request.message = std::move(message);
    request.confirmLabel = texts->text(confirmKey);
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    request.confirmStyle = platform::ui::ActionStyle::Destructive;
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    const bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

} // namespace

QCoro::Task<void> ProfileScreen::confirmSignOut()
{
    auto *host = WindowHost::of(this);
    if (!host)
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    // Fetched before the waits below, like the texts, while the screen is certain to exist.
    auto notifier = authNotifierProvider.notifier(*container_);
    const auto texts = container_->read(appLocalizationsProvider);
    // Changes still queued stay on this device for this account: said how
    // many before it goes, counting one queued a moment ago too.
    qint64 waiting = 0;
    // A failed count is swallowed on purpose: waiting stays 0, the plain question is asked, and
    // signing out remains possible.
    try {
        const auto outbox = container_->read(outboxServiceProvider);
        auto counting = outbox->pendingCount();
        waiting = co_await std::move(counting);
    } catch (...) {
    }
    // Counting was the first wait, so the screen may have gone, and then there is no one left to
    // ask.
    if (!action.widget())
        co_return;
    // With 3 changes waiting, the question is the plural text for 3; with 0 it is the plain one.
    auto asking = askDestructive(host, texts, QStringLiteral("signOut"),
                                 waiting > 0 ? texts->plural(QStringLiteral("signOutConfirmPending"), waiting)
                                             : texts->text(QStringLiteral("signOutConfirm")),
                                 QStringLiteral("signOut"));
    const bool confirmed = co_await std::move(asking);
    // A yes alone is not enough: if the screen disappeared behind the dialog, the sign-out is not
    // carried out.
    if (!confirmed || !action.widget())
        co_return;
    try {
        auto signingOut = notifier->signOut();
        co_await std::move(signingOut);
    } catch (...) {
        // Not reported: the state and the page stay as they were.
    }
}

QCoro::Task<void> ProfileScreen::deleteAccount()
{
    auto *host = WindowHost::of(this);
    if (!host)
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    const auto texts = container_->read(appLocalizationsProvider);
    auto asking = askDestructive(host, texts, QStringLiteral("deleteAccount"),
                                 texts->text(QStringLiteral("deleteAccountWarning")), QStringLiteral("delete"));
    // Nothing is sent to the backend before this answer; cancelling or losing the screen ends the
    // method with the account untouched.
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !action.widget())
        co_return;

    // Read through the action and not through container_, since the screen has just been waited
    // on.
    auto repository = action.container()->read(authRepositoryProvider);
    std::exception_ptr failure;
    try {
        co_await repository->deleteAccount();
    } catch (...) {
        failure = std::current_exception();
    }
    // The + binds tighter than the conditional, so the failure text is added to the general
    // message alone. A refusal for the last administrator shows its own explanation with nothing
    // after it.
    if (failure)
        action.forWidget([&](ProfileScreen &screen) {
            // The school's last administrator: why, and what to do first.
            screen.showMessage(isLastAdministratorRefusal(failure)
                                   ? texts->text(QStringLiteral("deleteAccountLastAdministrator"))
                                   : texts->text(QStringLiteral("failedToDeleteAccount")) +
                                       failureText(*texts, failure));
        });
}

} // namespace zumbel

#include "moc_profile_screen.cpp"
