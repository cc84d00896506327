/*
 * Runs the form that adds a parent or guardian to a family or edits an existing one; whether
 * record_ holds a value decides which. The constructor builds the controls and fills them once,
 * while render() sets texts, icons, colours and the selected chip and leaves the typed input
 * alone, so it can run again at any time. save() checks the names, sends either an update row or a
 * create call, and closes the sheet on success. A change of saving_ calls render() again, and the
 * same flag keeps a second save from starting while one runs.
 */
#include "app/features/families/parent_sheet.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/labeled_field.h"
#include "app/core/widgets/theme_colors.h"
#include "app/data/repositories/query_rows.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/families/families_providers.h"
#include "app/features/families/family_access.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/backend/backend_client.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zumbel::families {

using platform::state::ProviderContainer;

namespace {

// Each pair holds the value stored in the record and the text key of its chip. The order here is
// the order of the chips, and "mother" has to stay in the table because the constructor preselects
// it for a new parent.
const std::pair<const char *, const char *> kRelations[] = {{"mother", "relationMother"},
                                                            {"father", "relationFather"},
                                                            {"guardian", "relationGuardian"},
                                                            {"grandparent", "relationGrandparent"},
                                                            {"other", "relationOther"}};

// Turns input of nothing but blanks into JSON null and trims the rest: "  " gives null, " 555 "
// gives "555". An edit can therefore clear a column by emptying its field.
QJsonValue orNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

} // namespace

// Cuts at the first blank only: "Ana Maria Silva" gives "Ana" and "Maria Silva", and "Ana" gives
// "Ana" and an empty last name. An empty name is fine too, since split() then returns one empty
// piece and takeFirst() has something to take.
std::pair<QString, QString> ParentSheet::splitName(const QString &fullName)
{
    QStringList pieces = fullName.split(QLatin1Char(' '));
    const QString first = pieces.takeFirst();
    return {first, pieces.join(QLatin1Char(' '))};
}

// Joins the trimmed names with one blank, the form that splitName() takes apart when the sheet is
// opened again. Names are not checked here, so empty ones would leave a lone blank; save() rejects
// them first.
QJsonObject ParentSheet::editRow(const ParentRecord &record, const QString &firstName, const QString &lastName,
                                 const QString &email, const QString &phone, const QString &relationship,
                                 bool emergency)
{
    QJsonObject row{{QStringLiteral("full_name"), firstName.trimmed() + QLatin1Char(' ') + lastName.trimmed()},
                    {QStringLiteral("phone"), orNull(phone)},
                    {QStringLiteral("relationship"), relationship},
                    {QStringLiteral("is_emergency_contact"), emergency}};
    // For a linked account the key is left out altogether. Inserting null instead would be a value
    // to write, not a column to leave alone.
    if (!record.userId())
        row.insert(QStringLiteral("email"), orNull(email));
    return row;
}

// The relationship is read from the member record_, because the argument of nearly the same name
// has been moved from by then. This depends on record_ being declared before relationship_ in the
// class.
ParentSheet::ParentSheet(ProviderContainer &container, QString familyId, std::optional<ParentRecord> record,
                         QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      familyId_(std::move(familyId)), record_(std::move(record)),
      relationship_(record_ ? record_->relationship() : QStringLiteral("mother")), scaffold_(this, {})
{
    setObjectName(QStringLiteral("parentSheet"));
    QWidget *form = scaffold_.form();
    QVBoxLayout *column = scaffold_.column();
    title_ = scaffold_.title();

    const auto [firstName, lastName] = record_ ? splitName(record_->fullName()) : std::pair<QString, QString>();
    first_ = new QLineEdit(firstName, form);
    first_->setObjectName(QStringLiteral("parentFirstName"));
    last_ = new QLineEdit(lastName, form);
    last_->setObjectName(QStringLiteral("parentLastName"));
    firstField_ = new LabeledField(QStringLiteral("parentFirstNameField"), first_, form);
    lastField_ = new LabeledField(QStringLiteral("parentLastNameField"), last_, form);
    auto *names = new QHBoxLayout();
    names->setSpacing(12);
    names->addWidget(firstField_);
    names->addWidget(lastField_);
    column->addLayout(names);

    relations_ = new platform::ui::ChoiceChips(platform::ui::ChoiceChips::ReTap::Keeps,
                                               platform::ui::ChipGroup::Arrangement::Wrap, form);
    relations_->setObjectName(QStringLiteral("parentRelationship"));
    relations_->setShowCheckmark(false);
    column->addWidget(relations_);

    email_ = new QLineEdit(record_ ? record_->email().value_or(QString()) : QString(), form);
    email_->setObjectName(QStringLiteral("parentEmail"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    phone_ = new QLineEdit(record_ ? record_->phone().value_or(QString()) : QString(), form);
    phone_->setObjectName(QStringLiteral("parentPhone"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    emailField_ = new LabeledField(QStringLiteral("parentEmailField"), email_, form);
    phoneField_ = new LabeledField(QStringLiteral("parentPhoneField"), phone_, form);
    column->addWidget(emailField_);
    column->addWidget(phoneField_);
    if (record_ && record_->userId()) {
        // The lock action starts with an empty icon; render() finds it by its object name and
        // gives it the icon and tooltip, so the two names must match.
        email_->setEnabled(false);
        auto *lock = email_->addAction(QIcon(), QLineEdit::TrailingPosition);
        lock->setObjectName(QStringLiteral("parentEmailLock"));
    }

    emergency_ = new QCheckBox(form);
    emergency_->setObjectName(QStringLiteral("parentEmergency"));
    emergency_->setChecked(record_ && record_->isEmergencyContact());
    column->addWidget(emergency_);
    emergencyLine_ = new platform::ui::TextLabel(form);
    emergencyLine_->setWordWrap(true);
    // The explanatory line under the checkbox is shown when adding and hidden when editing.
    emergencyLine_->setVisible(!record_);
    column->addWidget(emergencyLine_);

    scaffold_.addSubmit(QStringLiteral("parentSubmit"), saving_, [this] { save(); });

    // An empty selection leaves relationship_ at its last value, so save() has a relationship to
    // send whatever the chips report.
    connect(relations_, &platform::ui::ChipGroup::selectionChanged, this, [this] {
        if (const auto key = relations_->selected())
            relationship_ = *key;
    });
    // The first render has to come last, as it uses the fields, chips and submit button made
    // above.
    render();
}

// Finishes when the sheet has closed. The bool that save() closes with is not passed on to the
// caller.
QCoro::Task<void> ParentSheet::open(ProviderContainer *container, platform::ui::WindowHost *host, QString familyId,
                                    std::optional<ParentRecord> record)
{
    auto *sheet = new ParentSheet(*container, familyId, std::move(record));
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.85;
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet, options);
    co_await std::move(showing);
}

// Runs at the end of the constructor, when a watched provider changes and when saving_ changes. It
// must not write to the line edits or the checkbox state, or it would overwrite what the user has
// entered.
void ParentSheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto colors = themeColors(this);
    title_->setText(record_ ? t("editParentTitle") : t("addParentTitle"));
    firstField_->setLabel(t("firstName"));
    lastField_->setLabel(t("lastName"));
    emailField_->setLabel(t("emailAddress"));
    phoneField_->setLabel(t("phoneNumber"));
    // The action exists just for a linked parent; for others the lookup gives null and the block
    // is skipped.
    if (auto *lock = email_->findChild<QAction *>(QStringLiteral("parentEmailLock"))) {
        lock->setIcon(platform::ui::KitIcons::icon(QStringLiteral("lock"), 18, colors.textHint));
        lock->setToolTip(t("emailLockedTip"));
    }
    QList<platform::ui::ChipOption> options;
    for (const auto &[value, key] : kRelations)
        options.append(platform::ui::ChipOption(QString::fromLatin1(value), t(key)));
    {
        // Without the blocker, setting options or the selection here could emit selectionChanged
        // and write back into relationship_ in the middle of a render.
        const QSignalBlocker quiet(relations_);
        // On the first render the group is empty, 0 against 5 options, so the chips are created.
        // Later the sizes are equal and just the labels are replaced, for instance after a
        // language change.
        if (relations_->options().size() != options.size())
            relations_->setOptions(options);
        else
            for (const auto &option : options)
                relations_->setLabels({{option.key, option.label}});
        relations_->setSelected(relationship_);
    }
    platform::ui::setButtonText(emergency_, t("emergency"));
    emergencyLine_->setText(t("emergencyLine"));
    restyle(emergencyLine_, QStringLiteral("font-size: 12px; color: %1;").arg(colors.textSecondary.name()));
    scaffold_.renderSubmit(record_ ? t("saveChanges") : t("addParent"));
}

// Order matters: the checks come first and can return without touching saving_, then the action
// claims the flag, and after that the request is sent.
QCoro::Task<void> ParentSheet::save()
{
    const auto texts = container_->read(appLocalizationsProvider);
    const QString required = texts->text(QStringLiteral("required"));
    const bool firstOk = !first_->text().trimmed().isEmpty();
    const bool lastOk = !last_->text().trimmed().isEmpty();
    // Both names are checked before returning, so two empty fields show their errors together. An
    // empty string clears an error left from an earlier press.
    firstField_->setError(firstOk ? QString() : required);
    lastField_->setError(lastOk ? QString() : required);
    const std::optional<QString> schoolId = currentSchool(*container_);
    // A school is needed just for adding, since an edit goes by the record's id. This check is
    // also what makes the later dereference of schoolId valid.
    if (!firstOk || !lastOk || (!record_ && !schoolId))
        co_return;
    platform::ui::WidgetAction action(this, *container_, saving_);
    // A save that is already running holds the flag, so a second press ends here.
    if (!action.started())
        co_return;
    try {
        if (record_) {
            const QJsonObject row = editRow(*record_, first_->text(), last_->text(), email_->text(), phone_->text(),
                                            relationship_, emergency_->isChecked());
            auto writing = container_->read(billingRepositoryProvider)->updateParentRecord(record_->id(), row);
            co_await std::move(writing);
        } else {
            // Passes through orNull() so that adding and editing treat blanks alike; null then
            // becomes an empty optional for the create call.
            const QJsonValue email = orNull(email_->text());
            const QJsonValue phone = orNull(phone_->text());
            // The create id is fixed for the life of the sheet, so pressing again after a failure
            // sends the same id with the current field values.
            auto adding = container_->read(billingRepositoryProvider)
                              ->createParentRecord(*schoolId, familyId_,
                                                   first_->text().trimmed() + QLatin1Char(' ') +
                                                       last_->text().trimmed(),
                                                   email.isNull() ? std::nullopt : std::optional(email.toString()),
                                                   phone.isNull() ? std::nullopt : std::optional(phone.toString()),
                                                   relationship_, emergency_->isChecked(), createId_);
            co_await std::move(adding);
        }
    } catch (...) {
        // The exception is captured here, while it is still being handled. The sheet stays open
        // with its input, so the user can try again.
        action.forWidget([&texts, failure = std::current_exception()](ParentSheet &sheet) {
            if (sheet.record_)
                showErrorBar(&sheet, *texts, failure);
            else
                showCreateErrorBar(&sheet, *texts, failure, texts->text(QStringLiteral("addParent")));
        });
        co_return;
    }
    // After the await the sheet is reached through the action rather than through this. The
    // enclosing entry may be null when the widget is not shown in a modal sheet.
    action.forWidget([](ParentSheet &sheet) {
        if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet))
            entry->closeWith(true);
    });
}

} // namespace zumbel::families

#include "moc_parent_sheet.cpp"
