/*
 * Draws one family as a tappable row and reports a left click through clicked(). The constructor
 * builds the fixed layout, setFamily() fills in the data and restyleCard() applies the theme's
 * colours, so a card can be given another family without being rebuilt. Colours are written into
 * style sheets as text, which is why a palette change has to run restyleCard() again.
 */
#include "app/features/families/family_card.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/families/family_texts.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zumbel::families {

namespace {
const QColor kGreen(0x9D, 0xC4, 0x9C);
}

FamilyCard::FamilyCard(QWidget *parent)
    : QFrame(parent), initial_(new platform::ui::TextLabel(this)), name_(new platform::ui::TextLabel(this)),
      debtor_(new platform::ui::TextLabel(this)), counts_(new platform::ui::TextLabel(this)),
      tick_(new platform::ui::TextLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    // The families screen uses the same 76 for its loading placeholders.
    setMinimumHeight(76);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    initial_->setFixedSize(48, 48);
    initial_->setAlignment(Qt::AlignCenter);
    initial_->setObjectName(QStringLiteral("familyCardInitial"));
    row->addWidget(initial_);
    auto *column = new QVBoxLayout();
    column->setSpacing(4);
    auto *top = new QHBoxLayout();
    top->setSpacing(8);
    name_->setObjectName(QStringLiteral("familyCardName"));
    debtor_->setObjectName(QStringLiteral("familyCardDebtor"));
    top->addWidget(name_);
    top->addWidget(debtor_);
    // Takes up the spare width, so the debtor badge stays right beside the name.
    top->addStretch();
    column->addLayout(top);
    counts_->setObjectName(QStringLiteral("familyCardCounts"));
    column->addWidget(counts_);
    row->addLayout(column, 1);
    // The tick's colour is the same in every theme, so it is drawn once here and not in
    // restyleCard().
    tick_->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("check_circle"), 22, kGreen));
    row->addWidget(tick_);
    restyleCard();
}

void FamilyCard::setFamily(const Family &family, const AppLocalizations &texts)
{
    initial_->setText(initialOf(family.displayName(), QStringLiteral("F")));
    name_->setText(family.displayName());
    // Without a debtor code the badge is hidden, and its text, then a bare "#", is not seen. A
    // code of 1042 reads "#1042".
    debtor_->setVisible(family.debtorCode().has_value());
    debtor_->setText(QStringLiteral("#") + family.debtorCode().value_or(QString()));
    counts_->setText(countsLine(texts, family.childCount(), family.parentCount()));
}

void FamilyCard::restyleCard()
{
    const auto colors = themeColors(this);
    // Qt style sheets write the "::" of a namespace as "--". Naming the class keeps the border off
    // the labels inside; moving or renaming the class means changing this text too.
    restyle(this,
            QStringLiteral("zumbel--families--FamilyCard { background: %1; border: 1px solid %2; "
                           "border-radius: 14px; }")
                .arg(colors.surface.name(), colors.border.name()));
    // HexArgb keeps the tint's transparency, which a plain name() would drop.
    restyle(initial_,
            QStringLiteral("background: %1; color: #4E7D4D; border-radius: 12px; font-size: 20px; "
                           "font-weight: 800;")
                .arg(colors.successTint.name(QColor::HexArgb)));
    restyle(name_, QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(colors.textPrimary.name()));
    restyle(debtor_,
            QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px; "
                           "font-size: 11px; font-weight: 700;")
                .arg(colors.inputFill.name(), colors.textSecondary.name()));
    restyle(counts_, QStringLiteral("font-size: 13px; color: %1;").arg(colors.textSecondary.name()));
}

void FamilyCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // A press that is dragged off the card and let go outside doesn't count. On a card 76 high, a
    // release at y = 75 is a click and one at y = 76 is not.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void FamilyCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // Language changes need nothing here, as the translated text comes in through setFamily().
    if (event->type() == QEvent::PaletteChange)
        restyleCard();
}

} // namespace zumbel::families

#include "moc_family_card.cpp"
