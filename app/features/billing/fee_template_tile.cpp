/*
 * Lays out one row for a fee template and fills it from the model. The constructor only builds
 * empty labels and their layout; setTemplate() supplies the texts, icons and colours and has to be
 * called before the tile shows anything useful. It may be called again with another template,
 * because it sets each value that depends on the template or the theme. Painting is split:
 * paintEvent() draws the card, and the child labels draw themselves on top.
 */
#include "app/features/billing/fee_template_tile.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_hub_parts.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"
#include "shared/rand_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

namespace {

// Covers each category without a default, so compilers that check enum switches can point out a
// new one. The return after the switch serves values outside the enum and repeats the tuition
// colour.
QColor categoryColor(FeeCategory category)
{
    switch (category) {
    case FeeCategory::tuition:
        return {0x9D, 0xC4, 0x9C};
    case FeeCategory::extra:
        return {0x8E, 0xB8, 0xE5};
    case FeeCategory::onceOff:
        return {0xF2, 0xC1, 0x7D};
    }
    return {0x9D, 0xC4, 0x9C};
}

// The fill is the colour at 20% opacity, and HexArgb is needed to write it, since the plain name()
// drops the alpha. The text uses a darker shade of the same colour: darker(140) divides its
// brightness by 1.4, for instance 196 to about 140.
QString badgeStyle(const QColor &color)
{
    return QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 1px 8px; font-size: 11px; "
                          "font-weight: 700;")
        .arg(platform::ui::withOpacity(color, 0.2).name(QColor::HexArgb), color.darker(140).name());
}

} // namespace

FeeTemplateTile::FeeTemplateTile(QWidget *parent)
    : QAbstractButton(parent), icon_(new platform::ui::TextLabel(this)), name_(new platform::ui::TextLabel(this)),
      className_(new platform::ui::TextLabel(this)), amount_(new platform::ui::TextLabel(this)),
      category_(new platform::ui::TextLabel(this)), sibling_(new platform::ui::TextLabel(this)),
      chevron_(new platform::ui::TextLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(76);
    name_->setObjectName(QStringLiteral("feeTileName"));
    className_->setObjectName(QStringLiteral("feeTileClass"));
    amount_->setObjectName(QStringLiteral("feeTileAmount"));
    category_->setObjectName(QStringLiteral("feeTileCategory"));
    sibling_->setObjectName(QStringLiteral("feeTileSibling"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    icon_->setFixedSize(40, 40);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name_);
    texts->addWidget(className_);
    // The stretch of 1 gives all spare width to the name column, which pushes the amount, the
    // badges and the chevron to the right edge.
    row->addLayout(texts, 1);
    auto *end = new QVBoxLayout;
    end->setSpacing(4);
    end->addWidget(amount_, 0, Qt::AlignRight);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(4);
    // Takes up the free space on the left, so a lone category badge stays right-aligned under the
    // amount when the sibling badge is hidden.
    badges->addStretch();
    badges->addWidget(category_);
    badges->addWidget(sibling_);
    end->addLayout(badges);
    row->addLayout(end);
    row->addWidget(chevron_);
}

// Static, so the name can be had without a tile. A value outside the enum gives an empty string.
QString FeeTemplateTile::categoryName(FeeCategory category, const AppLocalizations &texts)
{
    switch (category) {
    case FeeCategory::tuition:
        return texts.text(QStringLiteral("feeCategoryTuition"));
    case FeeCategory::extra:
        return texts.text(QStringLiteral("feeCategoryExtra"));
    case FeeCategory::onceOff:
        return texts.text(QStringLiteral("feeCategoryOnceOff"));
    }
    return {};
}

// An inactive template swaps the accent and text colours for textHint, which mutes the whole row
// without changing its content. The colours are read from the theme on each call, so a theme
// change shows only after the tile is set again.
void FeeTemplateTile::setTemplate(const FeeTemplate &feeTemplate, const AppLocalizations &texts)
{
    active_ = feeTemplate.isActive();
    const auto colors = themeColors(this);
    const QColor accent = categoryColor(feeTemplate.category());
    const QColor primary = active_ ? colors.textPrimary : colors.textHint;
    const QColor secondary = active_ ? colors.textSecondary : colors.textHint;
    const QColor iconColor = active_ ? accent : colors.textHint;
    // The icon stands for the type and its colour for the category. It is rendered at the current
    // device pixel ratio to stay sharp on scaled screens.
    icon_->setPixmap(platform::ui::KitIcons::pixmap(
        feeTemplate.type() == FeeType::recurring ? QStringLiteral("repeat") : QStringLiteral("receipt"), 22, iconColor,
        devicePixelRatioF()));
    restyle(icon_,
            QStringLiteral("background: %1; border-radius: 12px;")
                .arg(platform::ui::withOpacity(iconColor, 0.15).name(QColor::HexArgb)));
    name_->setText(feeTemplate.name());
    restyle(name_, QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(primary.name()));
    // A template without a class name is shown as applying to all classes.
    className_->setText(feeTemplate.className().value_or(texts.text(QStringLiteral("feeAllClasses"))));
    restyle(className_, QStringLiteral("color: %1; font-size: 12px;").arg(secondary.name()));
    amount_->setText(formatRand(feeTemplate.baseAmount()));
    restyle(amount_, QStringLiteral("color: %1; font-size: 15px; font-weight: 800;").arg(primary.name()));
    category_->setText(categoryName(feeTemplate.category(), texts));
    restyle(category_, badgeStyle(active_ ? accent : colors.textHint));
    sibling_->setText(texts.text(QStringLiteral("feeSiblingBadge")));
    restyle(sibling_, badgeStyle(active_ ? QColor(0xC3, 0x9B, 0xD3) : colors.textHint));
    sibling_->setVisible(feeTemplate.applySiblingDiscount());
    chevron_->setPixmap(
        platform::ui::KitIcons::pixmap(QStringLiteral("chevron_right"), 20, colors.textHint, devicePixelRatioF()));
    update();
}

// QAbstractButton leaves painting to its subclasses, so the card has to be drawn here;
// underMouse() passes on the hover state.
void FeeTemplateTile::paintEvent(QPaintEvent *)
{
    paintTileCard(this, underMouse());
}

} // namespace zumbel

#include "moc_fee_template_tile.cpp"
