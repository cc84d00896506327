/*
 * Edits one staff member's role, class and access. The chosen role and class live in role_ and
 * classId_, start from the row and are written only by save(); the access button writes on its own
 * and does not send them. Both paths share the saving_ flag, close the sheet on success, and on
 * failure leave it open with a message from showRefusal(). render() redraws everything from the
 * row, the current choice and the signed-in user, who decides which controls can be used.
 */
#include "app/features/admin/staff_edit_sheet.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/class_field.h"
#include "app/features/admin/staff_labels.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_entry.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_avatar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

namespace {
const QColor kWarning(0xE7, 0x9A, 0x9A);
const QColor kAccent(0x9D, 0xC4, 0x9C);

// The school's last administrator is refused in the user's language.
void showRefusal(const QWidget *sheet, const AppLocalizations &texts, std::exception_ptr failure)
{
    // Other failures go to the general error bar; only this one has a text of its own.
    if (!isLastAdministratorRefusal(failure)) {
        showErrorBar(sheet, texts, std::move(failure));
        return;
    }
    // Without a window host there is nowhere to show the message, and it is dropped.
    if (auto *host = platform::ui::WindowHost::of(sheet))
        host->showMessage(platform::ui::MessageBarRequest(texts.text(QStringLiteral("staffLastAdministrator"))));
}
} // namespace

// role_ and classId_ are read from row_, so row_ must be declared before them in the class:
// members are initialised in that order. A row without a role starts as teacher.
StaffEditSheet::StaffEditSheet(ProviderContainer &container, QJsonObject row, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })), row_(std::move(row)),
      role_(row_.role().value_or(QStringLiteral("teacher"))), classId_(row_.classId()),
      scaffold_(this, {.scrolls = false, .title = SheetScaffoldOptions::Title::None, .spacing = 10})
{
    setObjectName(QStringLiteral("staffEditSheet"));
    QVBoxLayout *column = scaffold_.column();
    avatar_ = new ZumbelAvatar(std::nullopt, QString(), 26, false, std::nullopt, std::nullopt, {}, this);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    name_ = new platform::ui::TextLabel(this);
    name_->setObjectName(QStringLiteral("staffEditName"));
    name_->setAlignment(Qt::AlignCenter);
    QFont bold = name_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    name_->setFont(bold);
    column->addWidget(name_);
    status_ = new platform::ui::TextLabel(this);
    status_->setObjectName(QStringLiteral("staffEditStatus"));
    status_->setAlignment(Qt::AlignCenter);
    column->addWidget(status_);
    roleLabel_ = new platform::ui::TextLabel(this);
    column->addWidget(roleLabel_);
    roles_ = new platform::ui::ChoiceChips(platform::ui::ChoiceChips::ReTap::Keeps,
                                           platform::ui::ChipGroup::Arrangement::Wrap, this);
    roles_->setObjectName(QStringLiteral("staffEditRoles"));
    roles_->setShowCheckmark(false);
    QList<platform::ui::ChipOption> options;
    // The role string serves as value and as a first label; render() replaces the label with the
    // translated name.
    for (const QString &role : offeredStaffRoles())
        options << platform::ui::ChipOption(role, role);
    roles_->setOptions(options);
    // Comes after setOptions(), because the chips it looks up are made from those options.
    for (const QString &role : offeredStaffRoles())
        roles_->chip(role)->setSelectedColors(platform::ui::withOpacity(roleTint(role), 0.3),
                                              roleTint(role).darker(170));
    column->addWidget(roles_);
    ownRole_ = new platform::ui::TextLabel(this);
    ownRole_->setObjectName(QStringLiteral("staffEditOwnRole"));
    ownRole_->setWordWrap(true);
    column->addWidget(ownRole_);
    // Choosing a class only stores it; nothing is sent before save(). No id means no specific
    // class.
    classField_ = new ClassField(
        QStringLiteral("staffEditClass"), [this](std::optional<QString> id) { classId_ = std::move(id); }, this);
    column->addWidget(classField_);
    scaffold_.addSubmit(
        QStringLiteral("staffEditSave"), saving_, [this] { save(); }, 0);
    access_ = new QPushButton(this);
    access_->setObjectName(QStringLiteral("staffEditAccess"));
    access_->setProperty("variant", QStringLiteral("outlined"));
    column->addWidget(access_);

    // An empty selection is ignored, so role_ keeps its value when render() selects no chip for a
    // role that is not offered.
    connect(roles_, &platform::ui::ChipGroup::selectionChanged, this, [this] {
        if (const auto chosen = roles_->selected())
            chooseRole(*chosen);
    });
    connect(access_, &QPushButton::clicked, this, [this] { toggleAccess(); });
    render();
}

// The namespace is needed: inside the class the bare name would find this method, which takes no
// argument.
bool StaffEditSheet::isClassRole() const
{
    return zumbel::isClassRole(role_);
}

// A role without a class drops the chosen class for good. Switching back to a class role therefore
// starts with none, not with the earlier one.
void StaffEditSheet::chooseRole(const QString &role)
{
    role_ = role;
    if (!isClassRole())
        classId_.reset();
    render();
}

// The class is null unless the role takes one, even if the row came with a class, so a role and a
// class that do not belong together are not sent.
QJsonObject StaffEditSheet::changes() const
{
    return QJsonObject{
        {QStringLiteral("role"), role_},
        {QStringLiteral("class_id"), isClassRole() && classId_ ? QJsonValue(*classId_) : QJsonValue(QJsonValue::Null)}};
}

// The true tells whoever opened the sheet that something was written; save() and toggleAccess()
// both end here.
void StaffEditSheet::close()
{
    SheetScaffold::closeWith(this, true);
}

QCoro::Task<void> StaffEditSheet::save()
{
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    const auto texts = container_->read(appLocalizationsProvider);
    try {
        // Applies the same rule as changes(): a role that takes no class is written without one.
        auto updating = container_->read(staffRepositoryProvider)
                            ->updateRole(row_.id(), role_, isClassRole() ? classId_ : std::nullopt);
        co_await std::move(updating);
    } catch (...) {
        // The sheet may have been closed during the await, so it is touched only through
        // forWidget().
        action.forWidget([&texts, failure = std::current_exception()](StaffEditSheet &sheet) {
            showRefusal(&sheet, *texts, failure);
        });
        co_return;
    }
    action.forWidget([](StaffEditSheet &sheet) { sheet.close(); });
}

// Compares the row's user_id, not the id of the row itself. With nobody signed in no row counts as
// the own one. It reads without watching, so render() watches the user itself to be redrawn when
// that changes.
bool StaffEditSheet::isOwnRow() const
{
    const std::optional<AppUser> user = heldUser(container_->read(authNotifierProvider));
    return user && row_.map.value(QStringLiteral("user_id")).toString() == user->id();
}

QCoro::Task<void> StaffEditSheet::toggleAccess()
{
    // Begins without the saving flag, so the sheet is not shown as busy while the question is
    // open. The flag is taken further down, just before the write.
    platform::ui::WidgetAction action(this, *container_);
    // Repeats what the disabled button already prevents, for calls that do not come from a press.
    if (isOwnRow() || saving_.isBusy())
        co_return;
    // Taken before the question is asked, so the answer applies to the row and the state the user
    // saw.
    const bool removing = row_.isActive();
    const QString rowId = row_.id();
    auto staff = container_->read(staffRepositoryProvider);
    // A removal locks the person out at once: asked first. Restoring is not.
    if (removing) {
        auto *host = platform::ui::WindowHost::of(this);
        if (!host)
            co_return;
        const auto texts = container_->read(appLocalizationsProvider);
        platform::ui::ConfirmRequest request;
        request.title = texts->text(QStringLiteral("staffRemoveAccess"));
        request.message = texts->format(QStringLiteral("staffRemoveAccessConfirm"),
                                        {{QStringLiteral("name"), row_.name(*texts)}});
        request.confirmLabel = texts->text(QStringLiteral("staffRemoveAccess"));
        request.cancelLabel = texts->text(QStringLiteral("cancel"));
        request.confirmStyle = platform::ui::ActionStyle::Destructive;
        auto asking = platform::ui::ConfirmDialog::ask(host, request);
        const bool confirmed = co_await std::move(asking);
        // A declined question ends here with nothing written and the sheet still open.
        if (!confirmed)
            co_return;
    }
    // The first check of the flag is old by now, since the question may have been open for a
    // while. If the flag cannot be taken, nothing is written.
    if (!action.hold(saving_))
        co_return;
    try {
        // Sends the new state: an active row has removing true and is set to false, an inactive
        // one is set to true.
        auto updating = staff->setRoleActive(rowId, !removing);
        co_await std::move(updating);
    } catch (...) {
        // A refusal (the last administrator, a row out of reach) must not
        // look like nothing happened: the sheet stays open and says so.
        action.forWidget([failure = std::current_exception()](StaffEditSheet &sheet) {
            // The texts are read afresh here, because the ones above exist only in the branch that
            // asks.
            showRefusal(&sheet, *sheet.container_->read(appLocalizationsProvider), failure);
        });
        co_return;
    }
    action.forWidget([](StaffEditSheet &sheet) { sheet.close(); });
}

void StaffEditSheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const ZumbelAdaptiveColors colors = themeColors(this);
    avatar_->setAvatarUrl(row_.avatarUrl());
    avatar_->setInitials(row_.initials(*texts));
    name_->setText(row_.name(*texts));
    name_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
    status_->setText(t(isActive() ? "staffActive" : "staffInactive"));
    status_->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg((isActive() ? kAccent.darker(120) : kWarning).name()));
    roleLabel_->setText(t("staffRoleLabel"));
    QHash<QString, QString> labels;
    for (const QString &role : offeredStaffRoles())
        labels.insert(role, localizedRole(*texts, role));
    roles_->setLabels(labels);
    // A role outside the offered ones selects no chip, but it stays in role_ and is what save()
    // sends unless another is chosen.
    roles_->setSelected(offeredStaffRoles().contains(role_) ? std::optional(role_) : std::nullopt);
    // Only administrators make administrators, and nobody changes their own
    // role; the backend holds the same rules.
    const std::optional<AppUser> user = heldUser(watcher_->watch(authNotifierProvider));
    const bool grantsAdmin = makesAdministrators(user ? user->role() : std::nullopt);
    // Someone who is already an administrator keeps the chip, so the current role can be seen. The
    // test uses the row and not role_, so the chip does not vanish when another role is picked.
    roles_->chip(QStringLiteral("admin"))->setVisible(grantsAdmin || row_.role() == QStringLiteral("admin"));
    const bool ownRow = isOwnRow();
    roles_->setEnabled(!ownRow);
    ownRole_->setVisible(ownRow);
    // On the own row the text also explains the greyed access button, but only while the row is
    // active.
    ownRole_->setText(t(ownRow && isActive() ? "staffOwnRoleAndAccess" : "staffOwnRole"));
    ownRole_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));

    classField_->setVisible(isClassRole());
    // The class list is watched only for a role that takes a class, so for other roles this sheet
    // does not ask for it.
    if (isClassRole())
        classField_->show(watcher_->watch(schoolClassesProvider), classId_, t("staffClassAssignment"),
                          t("staffNoSpecificClass"));
    scaffold_.renderSubmit(t("staffSaveChanges"));
    // Greyed where it cannot be pressed: the own row.
    const QColor accessTone = ownRow ? colors.textSecondary : (isActive() ? kWarning : kAccent.darker(120));
    platform::ui::setButtonText(access_, t(isActive() ? "staffRemoveAccess" : "staffRestoreAccess"));
    // Nobody locks themselves out; the backend refuses it too.
    access_->setEnabled(!saving_.isBusy() && !ownRow);
    // One arg() fills both %1 places, which keeps text and border in the same tone.
    restyle(access_,
            QStringLiteral("QPushButton { color: %1; border: 1.5px solid %1; border-radius: 10px; "
                           "padding: 8px; background: transparent; }")
                .arg(accessTone.name()));
}

} // namespace zumbel

#include "moc_staff_edit_sheet.cpp"
