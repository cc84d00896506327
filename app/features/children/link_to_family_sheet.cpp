/*
 * Links a child to a family, either one picked from the loaded list or a new one created on the
 * spot. The two ways are two blocks in one column, and newFamilyMode_ decides which of them render
 * shows. A press sets saving_, renders, awaits one repository call and hands the outcome to
 * finish, which closes the sheet or shows the error. Both ways share saving_, so one cannot start
 * while the other runs.
 */
#include "app/features/children/link_to_family_sheet.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/text_label.h"
#include "platform/ui/widget_action.h"
#include "platform/ui/window_host.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

// Builds both blocks at once and leaves their texts, visibility and button states to render, which
// must therefore run last, when the widget pointers are set. The scaffold is a local helper here,
// needed only for laying out the column.
LinkToFamilySheet::LinkToFamilySheet(ProviderContainer &container, QString childId, QString childName, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      childId_(std::move(childId)), childName_(std::move(childName))
{
    setObjectName(QStringLiteral("linkToFamilySheet"));
    // Two writes (link, or create and link), each with its own button.
    SheetScaffold scaffold(
        this, {.scrolls = false, .title = SheetScaffoldOptions::Title::None, .margins = QMargins(24, 8, 24, 20)});
    QVBoxLayout *column = scaffold.column();
    auto *badge = new platform::ui::TextLabel(this);
    badge->setFixedSize(64, 64);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("people"), 32, QColor(0x6B, 0x9E, 0x6A)));
    zumbel::restyle(badge, QStringLiteral("background: #E8F5E8; border-radius: 32px;"));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    title_ = new platform::ui::TextLabel(this);
    zumbel::restyle(title_, QStringLiteral("font-size: 20px; font-weight: 800;"));
    column->addWidget(title_, 0, Qt::AlignHCenter);
    line_ = new platform::ui::TextLabel(this);
    line_->setObjectName(QStringLiteral("linkFamilyLine"));
    line_->setWordWrap(true);
    line_->setAlignment(Qt::AlignCenter);
    column->addWidget(line_);

    existing_ = new QWidget(this);
    auto *existingColumn = new QVBoxLayout(existing_);
    existingColumn->setContentsMargins(0, 0, 0, 0);
    existingColumn->setSpacing(10);
    loading_ = new QProgressBar(existing_);
    loading_->setRange(0, 0);
    loading_->setMaximumHeight(4);
    loading_->setTextVisible(false);
    listMessage_ = new platform::ui::TextLabel(existing_);
    listMessage_->setObjectName(QStringLiteral("linkFamilyListMessage"));
    listMessage_->setWordWrap(true);
    families_ = new QComboBox(existing_);
    families_->setObjectName(QStringLiteral("linkFamilyChoice"));
    link_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, existing_);
    link_->setObjectName(QStringLiteral("linkFamilyLink"));
    toNew_ = new QPushButton(existing_);
    toNew_->setObjectName(QStringLiteral("linkFamilyToNew"));
    toNew_->setProperty("variant", QStringLiteral("text"));
    for (QWidget *widget : std::initializer_list<QWidget *>{loading_, listMessage_, families_, link_, toNew_})
        existingColumn->addWidget(widget);
    column->addWidget(existing_);

    fresh_ = new QWidget(this);
    auto *freshColumn = new QVBoxLayout(fresh_);
    freshColumn->setContentsMargins(0, 0, 0, 0);
    freshColumn->setSpacing(10);
    nameLabel_ = new platform::ui::TextLabel(fresh_);
    name_ = new QLineEdit(fresh_);
    name_->setObjectName(QStringLiteral("linkFamilyName"));
    create_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, fresh_);
    create_->setObjectName(QStringLiteral("linkFamilyCreate"));
    toExisting_ = new QPushButton(fresh_);
    toExisting_->setObjectName(QStringLiteral("linkFamilyToExisting"));
    toExisting_->setProperty("variant", QStringLiteral("text"));
    for (QWidget *widget : std::initializer_list<QWidget *>{nameLabel_, name_, create_, toExisting_})
        freshColumn->addWidget(widget);
    column->addWidget(fresh_);

    skip_ = new QPushButton(this);
    skip_->setObjectName(QStringLiteral("linkFamilySkip"));
    skip_->setProperty("variant", QStringLiteral("text"));
    column->addWidget(skip_);

    // activated is sent for a choice by the user, not for index changes made in code, so the
    // refilling in render does not overwrite selectedFamily_. The id is kept rather than the
    // index, which is lost at each refill.
    connect(families_, &QComboBox::activated, this, [this](int index) {
        selectedFamily_ = families_->itemData(index).toString();
        render();
    });
    connect(link_, &QPushButton::clicked, this, [this] { linkToExisting(); });
    connect(create_, &QPushButton::clicked, this, [this] { createAndLink(); });
    // Focus is set after render, as the name field sits in a block that is hidden until render
    // shows it.
    connect(toNew_, &QPushButton::clicked, this, [this] {
        newFamilyMode_ = true;
        render();
        name_->setFocus();
    });
    connect(toExisting_, &QPushButton::clicked, this, [this] {
        newFamilyMode_ = false;
        render();
    });
    connect(skip_, &QPushButton::clicked, this, [this] { closeWith(false); });
    render();
}

// Skipping answers false and a finished link true; a sheet that ends without an answer counts as
// not linked.
QCoro::Task<bool> LinkToFamilySheet::open(ProviderContainer *container, platform::ui::WindowHost *host, QString childId,
                                          QString childName)
{
    auto *sheet = new LinkToFamilySheet(*container, std::move(childId), std::move(childName));
    platform::ui::SheetOptions options;
    options.dismissible = false;
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet, options);
    const std::optional<bool> answer = co_await std::move(showing);
    co_return answer.value_or(false);
}

// Derives the look from the texts, the family list and the members saving_, newFamilyMode_ and
// selectedFamily_. Code that changes one of these members must call render itself, since only the
// two providers are watched.
void LinkToFamilySheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    title_->setText(t("linkToFamily"));
    line_->setText(texts->format(QStringLiteral("linkChildToFamilyLine"), {{QStringLiteral("name"), childName_}}));
    existing_->setVisible(!newFamilyMode_);
    fresh_->setVisible(newFamilyMode_);

    const auto families = watcher_->watch(billing::familiesProvider);
    // An error wins over a list still held from before: with both present the message shows and
    // the box is hidden. The bar needs neither to be there.
    const bool loaded = families.hasValue() && !families.hasError();
    loading_->setVisible(!families.hasValue() && !families.hasError());
    if (families.hasError())
        listMessage_->setText(texts->format(QStringLiteral("errorLoadingFamilies"),
                                            {{QStringLiteral("error"), failureText(*texts, families.error())}}));
    else if (loaded && families.value().isEmpty())
        listMessage_->setText(t("noFamiliesYet"));
    listMessage_->setVisible(families.hasError() || (loaded && families.value().isEmpty()));
    families_->setVisible(loaded && !families.value().isEmpty());
    if (loaded) {
        // clear and addItem can move the current index, so the signals of the box are held back
        // until its final index is set.
        const QSignalBlocker quiet(families_);
        families_->clear();
        for (const Family &family : families.value())
            families_->addItem(family.displayName(), family.id());
        // Turns the kept id back into its new position: with three families and the second one
        // chosen, findData gives 1. No choice, or an id no longer in the list, gives -1, at which
        // the box shows its placeholder.
        families_->setCurrentIndex(selectedFamily_ ? families_->findData(*selectedFamily_) : -1);
        families_->setPlaceholderText(t("selectExistingFamily"));
    }
    platform::ui::setButtonText(link_, t("linkToFamily"));
    link_->setBusy(saving_);
    link_->setEnabled(selectedFamily_.has_value() && !saving_);
    platform::ui::setButtonText(toNew_, t("orCreateNewFamily"));
    nameLabel_->setText(t("familyName"));
    name_->setPlaceholderText(t("familyNameHint"));
    platform::ui::setButtonText(create_, t("createAndLink"));
    create_->setBusy(saving_);
    create_->setEnabled(!saving_);
    platform::ui::setButtonText(toExisting_, t("backToExistingFamilies"));
    platform::ui::setButtonText(skip_, t("skipForNow"));
}

void LinkToFamilySheet::closeWith(bool linked)
{
    SheetScaffold::closeWith(this, linked);
}

// Common end of both writes. saving_ is cleared first, so that after an error the buttons work
// again and the user can retry. created only picks the kind of error bar; success closes the sheet
// with true in both cases.
void LinkToFamilySheet::finish(std::exception_ptr failure, bool created)
{
    saving_ = false;
    render();
    const auto texts = container_->read(appLocalizationsProvider);
    if (failure && created)
        showCreateErrorBar(this, *texts, failure, texts->text(QStringLiteral("createAndLink")));
    else if (failure)
        showErrorBar(this, *texts, failure);
    else
        closeWith(true);
}

// Tests the same conditions as the button's enabled state, because selectedFamily_ is dereferenced
// below. The members are read before the await; afterwards only the locals action and failure are
// used, as the sheet may be gone by then.
QCoro::Task<void> LinkToFamilySheet::linkToExisting()
{
    if (!selectedFamily_ || saving_)
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    saving_ = true;
    render();
    std::exception_ptr failure;
    try {
        auto linking = container_->read(billingRepositoryProvider)->assignChildToFamily(childId_, *selectedFamily_);
        co_await std::move(linking);
    } catch (...) {
        // Kept in a local so that success and failure leave through the same finish call; null
        // means success.
        failure = std::current_exception();
    }
    action.forWidget([failure](LinkToFamilySheet &sheet) { sheet.finish(failure); });
}

// Creates a family with the typed name and links the child in one repository call. A name of
// spaces only is empty after trimming and ends the press before saving_ is set.
QCoro::Task<void> LinkToFamilySheet::createAndLink()
{
    const QString name = name_->text().trimmed();
    if (name.isEmpty() || saving_)
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    saving_ = true;
    render();
    const std::optional<AppUser> user = heldUser(container_->read(authNotifierProvider));
    const std::optional<QString> schoolId = user ? user->schoolId() : std::nullopt;
    if (!schoolId) {
        // This exit does not reach finish, so it must clear saving_ itself. Left set, it would
        // keep both write buttons disabled and stop each later press at the guard above.
        saving_ = false;
        render();
        co_return;
    }
    const QString childId = childId_;
    std::exception_ptr failure;
    try {
        // Pressed again after a step failed: the family the first press stored is the one linked.
        auto creating =
            container_->read(billingRepositoryProvider)->createFamilyWithChild(childId, name, *schoolId, createId_);
        co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    // The true marks a creation, for which a failure is shown with the text of the create button.
    action.forWidget([failure](LinkToFamilySheet &sheet) { sheet.finish(failure, true); });
}

} // namespace zumbel

#include "moc_link_to_family_sheet.cpp"
