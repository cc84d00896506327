/*
 * Shows a form for a staff invite code and runs the request behind it. The chips and the class
 * field write role_ and classId_, render() brings the widgets in line with that state and the
 * watched providers, and generate() sends it. A request id is kept across failed attempts, so a
 * repeated press can ask for the same code again. After a success the form may also send a mail,
 * then shows the code in a dialog and clears the address and class.
 */
#include "app/features/admin/generate_form.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/class_field.h"
#include "app/features/admin/code_dialog.h"
#include "app/features/admin/staff_labels.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zumbel {

using platform::backend::OrderedJsonFields;
using platform::state::ProviderContainer;
using platform::ui::KitIcons;

namespace {
// Darkened for text and icon: darker(160) and darker(130) divide the colour's HSV value of 196,
// giving about 122 and 151.
const QColor kAccent(0x9D, 0xC4, 0x9C);
} // namespace

GenerateForm::GenerateForm(ProviderContainer &container, QString schoolId, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      schoolId_(std::move(schoolId))
{
    setObjectName(QStringLiteral("staffGenerateForm"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("staffGenerateCard"));
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(8);
    auto *headingRow = new QHBoxLayout();
    icon_ = new platform::ui::TextLabel(card);
    headingRow->addWidget(icon_);
    heading_ = new platform::ui::TextLabel(card);
    heading_->setObjectName(QStringLiteral("staffGenerateHeading"));
    QFont bold = heading_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    heading_->setFont(bold);
    headingRow->addWidget(heading_, 1);
    column->addLayout(headingRow);
    roleLabel_ = new platform::ui::TextLabel(card);
    column->addWidget(roleLabel_);
    roles_ = new platform::ui::ChoiceChips(platform::ui::ChoiceChips::ReTap::Keeps,
                                           platform::ui::ChipGroup::Arrangement::Wrap, card);
    roles_->setObjectName(QStringLiteral("staffGenerateRoles"));
    roles_->setShowCheckmark(false);
    QList<platform::ui::ChipOption> options;
    for (const QString &role : offeredStaffRoles())
        options << platform::ui::ChipOption(role, role);
    roles_->setOptions(options);
    roles_->setSelectedColors(platform::ui::withOpacity(kAccent, 0.25), kAccent.darker(160));
    roles_->setSelected(role_);
    column->addWidget(roles_);
    // No render() is needed here, since the combo box already shows the pick. The stored id goes
    // back into the box with the next render().
    classField_ = new ClassField(
        QStringLiteral("staffGenerateClass"), [this](std::optional<QString> id) { classId_ = std::move(id); }, card);
    column->addWidget(classField_);
    emailLabel_ = new platform::ui::TextLabel(card);
    column->addWidget(emailLabel_);
    email_ = new QLineEdit(card);
    email_->setObjectName(QStringLiteral("staffGenerateEmail"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    email_->setClearButtonEnabled(true);
    column->addWidget(email_);
    button_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, card);
    button_->setObjectName(QStringLiteral("staffGenerateButton"));
    column->addWidget(button_);

    // Connected after the first setSelected(), so that call cannot reach render() while later
    // widgets are still being built. An empty selection falls back to the current role.
    connect(roles_, &platform::ui::ChipGroup::selectionChanged, this,
            [this] { chooseRole(roles_->selected().value_or(role_)); });
    connect(button_, &QPushButton::clicked, this, [this] { generate(); });
    render();
}

// A role that takes no class also drops the stored class id, so generate() cannot send a class
// picked earlier for another role.
void GenerateForm::chooseRole(const QString &role)
{
    role_ = role;
    if (!isClassRole(role_))
        classId_.reset();
    render();
}

// Runs from the constructor, on provider changes, on a role change and from the callback of
// generating_, so it has to be repeatable and set each widget from current state.
void GenerateForm::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const ZumbelAdaptiveColors colors = themeColors(this);
    restyle(findChild<QFrame *>(QStringLiteral("staffGenerateCard")),
            QStringLiteral("#staffGenerateCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(colors.surface.name(), colors.border.name()));
    icon_->setPixmap(KitIcons::pixmap(QStringLiteral("person_add"), 22, kAccent.darker(130)));
    heading_->setText(t("staffGenerateHeading"));
    roleLabel_->setText(t("staffRoleLabel"));
    emailLabel_->setText(t("staffInviteEmail"));
    email_->setPlaceholderText(t("staffInviteEmailHint"));
    email_->addAction(KitIcons::icon(QStringLiteral("mail_outline"), 18, colors.textHint), QLineEdit::LeadingPosition);
    for (QAction *action : email_->actions().mid(1))
        email_->removeAction(action);
    QHash<QString, QString> labels;
    for (const QString &role : offeredStaffRoles())
        labels.insert(role, localizedRole(*texts, role));
    roles_->setLabels(labels);
    // Only administrators make administrators, by a code as by a role change.
    const std::optional<AppUser> user = heldUser(watcher_->watch(authNotifierProvider));
    const bool grantsAdmin = makesAdministrators(user ? user->role() : std::nullopt);
    roles_->chip(QStringLiteral("admin"))->setVisible(grantsAdmin);
    // A user who may not grant admin falls back to teacher. This happens before the chips and the
    // class field are updated below, so both already follow the corrected role.
    if (!grantsAdmin && role_ == QLatin1String("admin"))
        role_ = QStringLiteral("teacher");
    roles_->setSelected(role_);
    button_->setIcon(KitIcons::icon(QStringLiteral("add"), 18, Qt::white));
    button_->setBusy(generating_.isBusy());
    // The label is left alone while the button is busy; a render() after the busy state ends sets
    // it again.
    if (!button_->isBusy())
        platform::ui::setButtonText(button_, t("staffGenerateButton"));

    // Only the teacher roles take a class.
    classField_->setVisible(isClassRole(role_));
    // The classes are watched only for a role that takes one, so for other roles this line does
    // not ask for the list.
    if (isClassRole(role_))
        classField_->show(watcher_->watch(schoolClassesProvider), classId_, t("staffAssignClass"),
                          t("staffNoSpecificClass"));
}

// Makes the code, optionally mails it, then shows it. The form can be destroyed during any
// co_await, so after the first one its members are reached only through action, and everything
// else needed later is held in locals.
QCoro::Task<void> GenerateForm::generate()
{
    platform::ui::WidgetAction action(this, *container_, generating_);
    if (!action.started())
        co_return;
    const auto texts = container_->read(appLocalizationsProvider);
    // Trimming comes before the comparison and the empty checks, so an address of blanks counts as
    // none, and added outer spaces do not make a new request.
    const QString email = email_->text().trimmed();
    const QString role = role_;
    auto repository = container_->read(staffRepositoryProvider);
    const auto user = container_->read(currentUserProvider);
    const std::optional<AppUser> held = user.hasValue() ? user.value() : std::nullopt;
    const Request request{role, classId_, email};
    // Say teacher without an address fails under id A. Pressing again unchanged sends A once more;
    // adding an address first gives a new id B. On the first press sentWith_ is empty and the
    // initial id is used.
    if (sentWith_ && *sentWith_ != request)
        codeId_ = newCreateId();
    sentWith_ = request;

    QString code;
    try {
        auto generating = repository->generateStaffInviteCode(
            schoolId_, role, classId_, email.isEmpty() ? std::nullopt : std::optional(email), codeId_);
        code = co_await std::move(generating);
    } catch (...) {
        // codeId_ and sentWith_ stay as they are on failure, which is what lets the next press
        // repeat the request under the same id.
        action.forWidget([&texts, failure = std::current_exception()](GenerateForm &form) {
            showCreateErrorBar(&form, *texts, failure, texts->text(QStringLiteral("staffGenerateButton")));
        });
        co_return;
    }
    // The code now exists, so the id is used up. Without a fresh one, a second press with the same
    // values would repeat the old request instead of asking for another code.
    action.forWidget([](GenerateForm &form) {
        form.codeId_ = newCreateId();
        form.sentWith_.reset();
    });

    // The mail is a courtesy: the code stands whether or not it goes out.
    bool emailSent = false;
    if (!email.isEmpty() && action.container()) {
        try {
            // hasRole() is checked before first(), which must not be called on an empty list.
            const QJsonValue schoolName = held && held->hasRole() ? QJsonValue(held->roles().first().name())
                                                                  : QJsonValue(QStringLiteral("your school"));
            const QJsonValue invitedBy = held ? QJsonValue(held->fullName()) : QJsonValue(QJsonValue::Null);
            auto sending = repository->sendStaffInvite(email, code, role, schoolName, invitedBy);
            co_await std::move(sending);
            // Reached only if the send did not throw, so after a failure the dialog leaves out its
            // mail row.
            emailSent = true;
        } catch (...) {
        }
    }

    if (auto *form = action.widget()) {
        if (auto *host = platform::ui::WindowHost::of(form)) {
            auto showing = showCodeDialog(host, *texts, code, role, emailSent);
            co_await std::move(showing);
        }
    }
    // Runs after the dialog has closed and goes through action again, because the form may have
    // gone while it was open. The role is kept for the next code.
    action.forWidget([](GenerateForm &form) {
        form.email_->clear();
        form.classId_.reset();
    });
}

} // namespace zumbel

#include "moc_generate_form.cpp"
