/*
 * Lets an administrator pick a child and generate a parent invite code for it. The owner passes
 * the children in through setChildren(), pickChild() opens the picker and hands its answer to
 * choose(), and generate() asks the repository for the code. These steps meet in shared fields:
 * selected_ holds the chosen id, pendingCode_ the row id to reuse on a retry, and code_ with
 * codeChildName_ the last result. render() draws the whole section from those fields, so a change
 * to them shows only once it runs again. Both coroutines allow for the section being destroyed
 * while they wait.
 */
#include "app/features/admin/parent_code_section.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/invite_child_picker.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitIcons;

// The widget serves only to find the window host. Without one the code is still copied and just
// the message is left out.
void copyParentCode(const QWidget *from, const QString &code, const QString &copiedText)
{
    QGuiApplication::clipboard()->setText(code);
    if (auto *host = platform::ui::WindowHost::of(from))
        host->showMessage(platform::ui::MessageBarRequest(copiedText, std::chrono::seconds(1)));
}

ParentCodeSection::ParentCodeSection(ProviderContainer &container, QString schoolId, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      schoolId_(std::move(schoolId))
{
    setObjectName(QStringLiteral("parentCodeSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("parentCodeCard"));
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(8);
    title_ = new platform::ui::TextLabel(card);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    title_->setFont(bold);
    column->addWidget(title_);
    explain_ = new platform::ui::TextLabel(card);
    explain_->setWordWrap(true);
    column->addWidget(explain_);
    selector_ = new QPushButton(card);
    selector_->setObjectName(QStringLiteral("parentCodeSelector"));
    selector_->setCursor(Qt::PointingHandCursor);
    column->addWidget(selector_);
    button_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, card);
    button_->setObjectName(QStringLiteral("parentCodeGenerate"));
    column->addWidget(button_);
    result_ = new QFrame(card);
    result_->setObjectName(QStringLiteral("parentCodeResult"));
    auto *resultRow = new QHBoxLayout(result_);
    auto *resultColumn = new QVBoxLayout();
    resultName_ = new platform::ui::TextLabel(result_);
    resultName_->setObjectName(QStringLiteral("parentCodeResultName"));
    resultColumn->addWidget(resultName_);
    resultCode_ = new platform::ui::TextLabel(result_);
    resultCode_->setObjectName(QStringLiteral("parentCodeResultCode"));
    resultCode_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    mono.setPixelSize(26);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    resultCode_->setFont(mono);
    resultColumn->addWidget(resultCode_);
    resultRow->addLayout(resultColumn, 1);
    copy_ = new QToolButton(result_);
    copy_->setObjectName(QStringLiteral("parentCodeResultCopy"));
    copy_->setAutoRaise(true);
    copy_->setIconSize(QSize(22, 22));
    resultRow->addWidget(copy_);
    column->addWidget(result_);

    connect(selector_, &QPushButton::clicked, this, [this] { pickChild(); });
    connect(button_, &QPushButton::clicked, this, [this] { generate(); });
    // The text is read at the time of the click, so the message follows the language then in use.
    connect(copy_, &QToolButton::clicked, this, [this] {
        copyParentCode(this, code_.value_or(QString()),
                       container_->read(appLocalizationsProvider)->text(QStringLiteral("parentCodesCopied")));
    });
    // Comes after all widgets exist, since render() uses them unchecked; it also gives the buttons
    // their first texts and icons.
    render();
}

void ParentCodeSection::setChildren(QList<Child> children)
{
    children_ = std::move(children);
    // Runs after the move because chosenChild() searches children_. A selection whose child is no
    // longer listed is dropped, while one still listed survives the refresh. A code already shown
    // stays in either case.
    if (selected_ && !chosenChild())
        selected_.reset();
    render();
}

// The id is not checked against children_ here; setChildren() does that with the next list.
void ParentCodeSection::choose(const QString &childId)
{
    selected_ = childId;
    render();
}

// Looks the child up by id on each call instead of keeping a copy, so the name shown is the one
// from the newest list.
std::optional<Child> ParentCodeSection::chosenChild() const
{
    if (!selected_)
        return std::nullopt;
    for (const Child &child : children_)
        if (child.id() == *selected_)
            return child;
    return std::nullopt;
}

QCoro::Task<void> ParentCodeSection::pickChild()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    // The section can be deleted while the sheet is open, for instance when the screen switches
    // school. The QPointer then turns null and the answer is dropped.
    QPointer<ParentCodeSection> self(this);
    // Read once, not watched: if the classes are not loaded, the picker opens with an empty class
    // list instead of waiting.
    const auto classes = container_->read(schoolClassesProvider);
    auto picking = InviteChildPicker::pick(host, container_->read(appLocalizationsProvider), children_,
                                           classes.hasValue() ? classes.value() : QList<SchoolClass>());
    const std::optional<QString> chosen = co_await std::move(picking);
    // Closing the sheet without a choice leaves the earlier selection as it was.
    if (self && chosen)
        self->choose(*chosen);
}

QCoro::Task<void> ParentCodeSection::generate()
{
    if (!selected_)
        co_return;
    // generating_ is the flag that keeps a second press from starting another request; render()
    // reads the same flag for the busy look of the button.
    platform::ui::WidgetAction action(this, *container_, generating_);
    if (!action.started())
        co_return;
    const auto texts = container_->read(appLocalizationsProvider);
    auto repository = container_->read(staffRepositoryProvider);
    const QString childId = *selected_;
    // Pressed again after a failure for the same child: the same code row,
    // so an answer lost on the way back stores no second code.
    if (pendingCode_.childId != childId)
        pendingCode_ = {childId, platform::core::newUuidV4()};
    // If the call for child A fails, the next press for A sends the same id again. Generating for
    // child B replaces the pair, so a later press for A starts with a new id.
    const QString codeId = pendingCode_.id;
    try {
        auto generating = repository->generateParentInviteCode(schoolId_, childId, codeId);
        const QString code = co_await std::move(generating);
        if (auto *section = action.widget()) {
            // The code is stored now, so the kept id is used up: another press for the same child
            // makes a new code instead of repeating this one.
            section->pendingCode_ = {};
            const std::optional<Child> child = section->chosenChild();
            if (!child)
                throw platform::core::ZumbelError(QStringLiteral("Child not found"));
            section->code_ = code;
            section->codeChildName_ = child->fullName();
        }
    } catch (...) {
        // The exception is held as a pointer so that the error bar can be given it; if the section
        // is gone, nobody is left to show it to and it is dropped.
        action.forWidget([&texts, failure = std::current_exception()](ParentCodeSection &section) {
            showCreateErrorBar(&section, *texts, failure, texts->text(QStringLiteral("parentCodesGenerateButton")),
                               false);
        });
    }
}

void ParentCodeSection::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const ZumbelAdaptiveColors colors = themeColors(this);
    // The card is a local of the constructor and is found here by its name. The same name in the
    // style rule keeps the border off the widgets inside.
    restyle(findChild<QFrame *>(QStringLiteral("parentCodeCard")),
            QStringLiteral("#parentCodeCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(colors.surface.name(), colors.border.name()));
    title_->setText(t("parentCodesGenerateTitle"));
    explain_->setText(t("parentCodesExplain"));
    explain_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    const std::optional<Child> child = chosenChild();
    platform::ui::setButtonText(selector_, child ? child->fullName() : t("parentCodesTapToSelect"));
    // The hint colour marks the prompt as a placeholder; a chosen child's name gets the normal
    // text colour.
    restyle(selector_,
            QStringLiteral("QPushButton { text-align: left; padding: 10px 12px; border-radius: 10px; "
                           "background: %1; color: %2; border: none; }")
                .arg(colors.inputFill.name(), (child ? colors.textPrimary : colors.textHint).name()));
    button_->setIcon(KitIcons::icon(QStringLiteral("vpn_key"), 18, Qt::white));
    button_->setBusy(generating_.isBusy());
    if (!button_->isBusy())
        platform::ui::setButtonText(button_, t("parentCodesGenerateButton"));
    // generate() returns without a word when no child is selected, so the button is disabled in
    // that case.
    button_->setEnabled(selected_.has_value() && !generating_.isBusy());
    result_->setVisible(code_.has_value());
    restyle(result_, QStringLiteral("#parentCodeResult { background: rgba(157,196,156,0.15); border-radius: 12px; }"));
    // The name stored with the code is used, not the current selection, so picking another child
    // afterwards does not relabel a code already shown.
    resultName_->setText(codeChildName_.value_or(QString()));
    resultName_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    resultCode_->setText(code_.value_or(QString()));
    resultCode_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
    copy_->setIcon(KitIcons::icon(QStringLiteral("content_copy"), 22, colors.textSecondary));
}

} // namespace zumbel

#include "moc_parent_code_section.cpp"
