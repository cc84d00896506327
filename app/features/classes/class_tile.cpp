/*
 * Shows one class as a clickable card and turns clicks into two signals, leaving the edit or the
 * deletion to whoever listens. The constructor builds the widgets without content; setClass() then
 * fills in the texts and colours and can be called again for another class. Both are taken at the
 * moment of that call, so a new theme or language needs another one.
 */
#include "app/features/classes/class_tile.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/classes/class_ink.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

ClassTile::ClassTile(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(14);
    initial_ = new platform::ui::TextLabel(this);
    initial_->setObjectName(QStringLiteral("classTileInitial"));
    initial_->setFixedSize(48, 48);
    initial_->setAlignment(Qt::AlignCenter);
    row->addWidget(initial_);
    auto *info = new QVBoxLayout();
    info->setSpacing(6);
    name_ = new platform::ui::TextLabel(this);
    name_->setObjectName(QStringLiteral("classTileName"));
    zumbel::restyle(name_, QStringLiteral("font-size: 16px; font-weight: 800;"));
    info->addWidget(name_);
    auto *chips = new QHBoxLayout();
    chips->setSpacing(6);
    children_ = new platform::ui::StatusPill(QString(), QColor(), this);
    children_->setObjectName(QStringLiteral("classTileChildren"));
    children_->setIconName(QStringLiteral("child_care"));
    ageGroup_ = new platform::ui::StatusPill(QString(), QColor(), this);
    ageGroup_->setIconName(QStringLiteral("cake"));
    capacity_ = new platform::ui::StatusPill(QString(), QColor(), this);
    capacity_->setObjectName(QStringLiteral("classTileCapacity"));
    capacity_->setIconName(QStringLiteral("groups"));
    for (auto *pill : {children_, ageGroup_, capacity_})
        chips->addWidget(pill);
    chips->addStretch();
    info->addLayout(chips);
    row->addLayout(info, 1);
    menu_ = new QToolButton(this);
    menu_->setObjectName(QStringLiteral("classTileMenu"));
    menu_->setAutoRaise(true);
    // Opens the menu on the press itself; the button has no action of its own.
    menu_->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(menu_);
    edit_ = menu->addAction(QString());
    delete_ = menu->addAction(QString());
    menu_->setMenu(menu);
    row->addWidget(menu_);
    connect(edit_, &QAction::triggered, this, &ClassTile::editRequested);
    connect(delete_, &QAction::triggered, this, &ClassTile::deleteRequested);
}

void ClassTile::setClass(const SchoolClass &schoolClass, const QColor &color, const AppLocalizations &texts)
{
    const auto colors = themeColors(this);
    // A style sheet writes the namespace separator as two dashes. Naming the type keeps the border
    // and background off the labels and pills inside.
    zumbel::restyle(this,
                    QStringLiteral("zumbel--ClassTile { background: %1; border: 1px solid %2; border-radius: 16px; }")
                        .arg(colors.surface.name(), colors.border.name()));
    const ClassInk::Tile ink = ClassInk::tile(color, colors.surface, platform::ui::KitColors::of(this).dark);
    // The first letter in upper case, so "mice" gives "M"; an empty name gives a question mark
    // instead of an empty square.
    initial_->setText(schoolClass.name().isEmpty() ? QStringLiteral("?") : schoolClass.name().left(1).toUpper());
    zumbel::restyle(initial_,
                    QStringLiteral("background: %1; color: %2; border-radius: 12px; font-size: 20px; "
                                   "font-weight: 800;")
                        .arg(ink.initialFill.name(), ink.initialText.name()));
    name_->setText(schoolClass.name());
    // Always the plural word, one included.
    children_->setText(texts.format(QStringLiteral("nChildren"),
                                    {{QStringLiteral("count"), QString::number(schoolClass.childCount())}}));
    children_->setInk(ink.children);
    // Hidden, not removed, when the class has no age group, because the same tile may show one
    // that does after the next call.
    ageGroup_->setVisible(schoolClass.ageGroup().has_value());
    ageGroup_->setText(schoolClass.ageGroup().value_or(QString()));
    ageGroup_->setInk(ink.ageGroup);
    capacity_->setVisible(schoolClass.capacity().has_value());
    // The 0 only stands in for a missing capacity, when the pill is hidden, so it is not seen.
    capacity_->setText(
        texts.format(QStringLiteral("capWith"),
                     {{QStringLiteral("capacity"), QString::number(schoolClass.capacity().value_or(0))}}));
    capacity_->setInk(ink.capacity);
    menu_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("more_vert"), 22, colors.textSecondary));
    // Drops the small arrow that Qt draws on a tool button with a menu.
    zumbel::restyle(menu_, QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    platform::ui::setActionText(edit_, texts.text(QStringLiteral("edit")));
    platform::ui::setActionText(delete_, texts.text(QStringLiteral("delete")));
}

void ClassTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left button let go inside the tile counts, so dragging off it before release cancels
    // the click. Presses on the menu button are handled by that button and do not ask for an edit
    // too.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit editRequested();
    QFrame::mouseReleaseEvent(event);
}

} // namespace zumbel

#include "moc_class_tile.cpp"
