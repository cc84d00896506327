/*
 * Shows the child chosen for a class, or a prompt to choose one, and lets the user pick another or
 * clear the choice. The card keeps the chosen id and looks the child up in the class's list on
 * each render, so name and photo follow that list. A new id, a change in the watched list and a
 * palette change all lead back to render(). Picking and clearing store the id first, then redraw,
 * then emit childChanged.
 */
#include "app/features/weekly_content/child_of_the_week_card.h"

#include "app/features/children/children_providers.h"
#include "app/features/weekly_content/child_of_the_week_picker.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_avatar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

namespace {

const QColor kStar(0xFFF5C430);

// Empty when no id is chosen, when the list has no value yet, or when the id is not in it. The
// caller can't tell these apart.
std::optional<Child> shownChild(const platform::state::AsyncValue<QList<Child>> &state,
                                const std::optional<QString> &id)
{
    if (!id || !state.valueOrNull())
        return std::nullopt;
    for (const Child &child : *state.valueOrNull()) {
        if (child.id() == *id)
            return child;
    }
    return std::nullopt;
}

} // namespace

ChildOfTheWeekCard::ChildOfTheWeekCard(platform::state::ProviderContainer &container, QString classId, QWidget *parent)
    : QFrame(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      classId_(std::move(classId))
{
    setObjectName(QStringLiteral("childOfTheWeekCard"));
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    icon_ = new platform::ui::TextLabel(this);
    header->addWidget(icon_);
    title_ = new platform::ui::TextLabel(this);
    title_->setProperty("textRole", QStringLiteral("titleMedium"));
    header->addWidget(title_, 1);
    chevron_ = new platform::ui::TextLabel(this);
    header->addWidget(chevron_);
    column->addLayout(header);

    prompt_ = new QFrame(this);
    prompt_->setObjectName(QStringLiteral("childOfTheWeekPrompt"));
    auto *promptRow = new QHBoxLayout(prompt_);
    promptRow->setContentsMargins(14, 14, 14, 14);
    auto *promptStar = new platform::ui::TextLabel(prompt_);
    promptStar->setPixmap(KitIcons::pixmap(QStringLiteral("star_outline"), 20, kStar, devicePixelRatioF()));
    promptRow->addWidget(promptStar);
    promptText_ = new platform::ui::TextLabel(prompt_);
    promptText_->setObjectName(QStringLiteral("childOfTheWeekPromptText"));
    promptRow->addWidget(promptText_, 1);
    column->addWidget(prompt_);

    chosen_ = new QFrame(this);
    auto *chosenRow = new QHBoxLayout(chosen_);
    chosenRow->setContentsMargins(0, 0, 0, 0);
    chosenRow->setSpacing(12);
    name_ = new platform::ui::TextLabel(chosen_);
    name_->setObjectName(QStringLiteral("childOfTheWeekName"));
    chosenRow->addWidget(name_, 1);
    clear_ = new QToolButton(chosen_);
    clear_->setObjectName(QStringLiteral("childOfTheWeekClear"));
    clear_->setAutoRaise(true);
    chosenRow->addWidget(clear_);
    column->addWidget(chosen_);
    // The id is reset before the signal goes out, so a listener that calls shownName() already
    // gets the empty answer.
    connect(clear_, &QToolButton::clicked, this, [this] {
        selectedId_.reset();
        render();
        emit childChanged(std::nullopt);
    });
    // Must come last: render() touches the widgets made above, and its first watch() starts the
    // updates from the class's list.
    render();
}

// Emits no childChanged, unlike a pick or a clear, so an owner can set a stored choice without
// hearing it back.
void ChildOfTheWeekCard::setSelectedId(std::optional<QString> id)
{
    selectedId_ = std::move(id);
    render();
}

// Uses read(), not watch(): a single lookup that doesn't subscribe the card. Also empty while an
// id is set but its child can't be found.
std::optional<QString> ChildOfTheWeekCard::shownName() const
{
    const std::optional<Child> child = shownChild(container_->read(classChildrenProvider(classId_)), selectedId_);
    return child ? std::optional(child->fullName()) : std::nullopt;
}

void ChildOfTheWeekCard::render()
{
    // Setting the style sheet below can re-enter changeEvent(), which checks this flag. The guard
    // restores it on the early return too.
    const QScopedValueRollback<bool> guard(rendering_, true);
    const auto texts = AppLocalizations::of(this);
    const KitColors colors = KitColors::of(this);
    const KitColors adaptive = KitColors::of(this);
    // Selected by object name because the frames and labels inside are QFrames as well and would
    // otherwise inherit the border.
    setStyleSheet(QStringLiteral("QFrame#childOfTheWeekCard { background: %1; border: 1px solid %2; "
                                 "border-radius: 20px; }")
                      .arg(colors.card.name(), colors.border.name()));
    icon_->setPixmap(KitIcons::pixmap(QStringLiteral("star"), 22, kStar, devicePixelRatioF()));
    title_->setText(texts->text(QStringLiteral("weeklyChildOfTheWeek")));
    chevron_->setPixmap(KitIcons::pixmap(QStringLiteral("chevron_right"), 22, adaptive.textHint, devicePixelRatioF()));
    // HexArgb keeps the 0.12 opacity; a plain name() would give #f5c430, fully opaque.
    prompt_->setStyleSheet(QStringLiteral("QFrame#childOfTheWeekPrompt { background: %1; border-radius: 14px; }")
                               .arg(platform::ui::withOpacity(kStar, 0.12).name(QColor::HexArgb)));
    promptText_->setText(texts->text(QStringLiteral("weeklyTapToSelectChild")));
    promptText_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; background: transparent;").arg(adaptive.textSecondary.name()));
    clear_->setIcon(KitIcons::icon(QStringLiteral("close"), 18, adaptive.textSecondary));

    // An id set before the list has loaded shows the prompt; once the list arrives with that
    // child, the watcher renders again and the name appears.
    const std::optional<Child> child = shownChild(watcher_->watch(classChildrenProvider(classId_)), selectedId_);
    prompt_->setVisible(!child);
    chosen_->setVisible(child.has_value());
    if (!child)
        return;
    name_->setText(child->fullName());
    name_->setStyleSheet(
        QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(adaptive.textPrimary.name()));
    // Made with the first child shown, since it takes that child's photo and initials, and put at
    // index 0, left of the name. Later renders only update it.
    if (!avatar_) {
        avatar_ = new ZumbelAvatar(child->photoUrl(), child->initials(), 24, false, std::nullopt, std::nullopt, {},
                                   chosen_);
        static_cast<QHBoxLayout *>(chosen_->layout())->insertWidget(0, avatar_);
    } else {
        avatar_->setAvatarUrl(child->photoUrl());
        avatar_->setInitials(child->initials());
    }
}

void ChildOfTheWeekCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // The position is relative to the card, so a press dragged off it and released outside opens
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openPicker();
}

QCoro::Task<void> ChildOfTheWeekCard::openPicker()
{
    // The card may be destroyed while the picker is open, so after the wait its members are
    // reached only through this pointer.
    QPointer<ChildOfTheWeekCard> self(this);
    auto picking = ChildOfTheWeekPicker::pick(*container_, platform::ui::WindowHost::of(this), classId_, selectedId_);
    const std::optional<QString> chosen = co_await std::move(picking);
    // An empty answer leaves the current choice as it was; it doesn't clear it.
    if (!chosen || !self)
        co_return;
    self->selectedId_ = *chosen;
    self->render();
    emit self->childChanged(*chosen);
}

// Icon colours are drawn into the pixmaps, so a new palette needs a full render. The constructor
// makes clear_ after the other widgets render() relies on, so its check holds off events that come
// too early.
void ChildOfTheWeekCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // Setting this card's own style sheet changes its palette too.
    if (event->type() == QEvent::PaletteChange && clear_ && !rendering_)
        render();
}

} // namespace zumbel

#include "moc_child_of_the_week_card.cpp"
