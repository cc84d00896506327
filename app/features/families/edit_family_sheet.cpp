/*
 * Shows a form with a family's name and notes, and writes the changes through the billing
 * repository. The constructor fills the inputs once; render() sets only labels and the button's
 * state, so a new render never overwrites what the user has typed. save() checks the name, marks
 * the sheet busy, awaits the write, and then either closes the sheet or shows the error and leaves
 * it open for another try.
 */
#include "app/features/families/edit_family_sheet.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/labeled_field.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/families/families_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zumbel::families {

using platform::state::ProviderContainer;

EditFamilySheet::EditFamilySheet(ProviderContainer &container, Family family, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })), family_(std::move(family))
{
    setObjectName(QStringLiteral("editFamilySheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);
    title_ = new platform::ui::TextLabel(this);
    restyle(title_, QStringLiteral("font-size: 20px; font-weight: 800;"));
    column->addWidget(title_);
    // Reads the member family_, because the parameter of nearly the same name has already been
    // moved from.
    name_ = new QLineEdit(family_.displayName(), this);
    name_->setObjectName(QStringLiteral("editFamilyName"));
    nameField_ = new LabeledField(QStringLiteral("editFamilyNameField"), name_, this);
    column->addWidget(nameField_);
    notes_ = new QPlainTextEdit(family_.notes().value_or(QString()), this);
    notes_->setObjectName(QStringLiteral("editFamilyNotes"));
    notes_->setFixedHeight(64);
    notesField_ = new LabeledField(QStringLiteral("editFamilyNotesField"), notes_, this);
    column->addWidget(notesField_);
    save_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, this);
    save_->setObjectName(QStringLiteral("editFamilySave"));
    save_->setMinimumHeight(52);
    column->addWidget(save_);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // Task object.
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // Comes last because render() uses the widgets created above.
    render();
}

// Takes the family by value so that the coroutine owns it. The sheet's bool result is not passed
// on, so the caller cannot tell a save from a dismissal.
QCoro::Task<void> EditFamilySheet::open(ProviderContainer *container, platform::ui::WindowHost *host, Family family)
{
    auto showing = platform::ui::ModalSheet::show<bool>(host, new EditFamilySheet(*container, std::move(family)));
    co_await std::move(showing);
}

void EditFamilySheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    title_->setText(texts->text(QStringLiteral("editFamilyTitle")));
    nameField_->setLabel(texts->text(QStringLiteral("familyName")));
    notesField_->setLabel(texts->text(QStringLiteral("notesOptional")));
    save_->setText(texts->text(QStringLiteral("saveChanges")));
    save_->setBusy(saving_.isBusy());
}

QCoro::Task<void> EditFamilySheet::save()
{
    const auto texts = container_->read(appLocalizationsProvider);
    const QString name = name_->text().trimmed();
    // An empty string clears the error left by an earlier try. A name of spaces only is trimmed to
    // nothing and counts as missing.
    nameField_->setError(name.isEmpty() ? texts->text(QStringLiteral("required")) : QString());
    if (name.isEmpty())
        co_return;
    // Starts after the check, so a missing name never makes the button busy.
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    try {
        const QString notes = notes_->toPlainText().trimmed();
        // Blank notes are sent as nullopt, not as an empty string.
        auto writing = container_->read(billingRepositoryProvider)
                           ->updateFamily(name, family_.id(), notes.isEmpty() ? std::nullopt : std::optional(notes));
        co_await std::move(writing);
    } catch (...) {
        // The sheet may be dismissed during the write, so code after the await reaches it through
        // forWidget() instead of this. The exception is captured while the handler is still
        // active.
        action.forWidget([&texts, failure = std::current_exception()](EditFamilySheet &sheet) {
            showErrorBar(&sheet, *texts, failure);
        });
        co_return;
    }
    action.forWidget([](EditFamilySheet &sheet) {
        // Without an enclosing modal entry there is nothing to close, and the sheet stays as it
        // is.
        if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet))
            entry->closeWith(true);
    });
}

} // namespace zumbel::families

#include "moc_edit_family_sheet.cpp"
