/*
 * Draws the building blocks of the invoice generation screen: step headings, the period card, the
 * template tiles and the banners. Each widget builds its labels in the constructor and keeps their
 * colours in a separate restyle method, because theme colours are baked into style sheets and
 * pixmaps and must be set again after a theme change. The period card does this itself in
 * changeEvent(); the headings, tiles and banners rely on their owner calling the public restyle
 * method. Tiles also restyle when their check state changes.
 */
#include "app/features/billing/generate_invoices_parts.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_hub_parts.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"
#include "shared/rand_format.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace zumbel {

namespace {

const QColor kGreen(0x9D, 0xC4, 0x9C);
const QColor kBlue(0x8E, 0xB8, 0xE5);

// Draws the icon at the widget's pixel ratio to stay sharp on high-density screens. The colour is
// fixed in the pixmap, so a theme change needs a new one.
QPixmap kitPixmap(const QWidget *widget, const char *name, int size, const QColor &color)
{
    return platform::ui::KitIcons::pixmap(QString::fromLatin1(name), size, color, widget->devicePixelRatioF());
}

} // namespace

GenerateStepHeader::GenerateStepHeader(const QString &number, QWidget *parent)
    : QWidget(parent), badge_(new platform::ui::TextLabel(number, this)), title_(new platform::ui::TextLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 4);
    row->setSpacing(10);
    // The badge is a circle because the 14px radius in restyleHeader() is half of this size;
    // change the two together.
    badge_->setFixedSize(28, 28);
    badge_->setAlignment(Qt::AlignCenter);
    row->addWidget(badge_);
    row->addWidget(title_, 1);
    restyleHeader();
}

void GenerateStepHeader::setTitle(const QString &title)
{
    title_->setText(title);
}

void GenerateStepHeader::restyleHeader()
{
    // The badge's text colour is fixed, as the green behind it is the same in light and dark
    // themes; only the title follows the theme.
    const auto colors = themeColors(this);
    restyle(badge_,
            QStringLiteral("background: %1; color: #1A3A1A; border-radius: 14px; font-size: 13px; "
                           "font-weight: 800;")
                .arg(kGreen.name()));
    restyle(title_, QStringLiteral("color: %1; font-size: 16px; font-weight: 700;").arg(colors.textPrimary.name()));
}

BillingPeriodCard::BillingPeriodCard(QWidget *parent)
    : QAbstractButton(parent), icon_(new platform::ui::TextLabel(this)), period_(new platform::ui::TextLabel(this)),
      due_(new platform::ui::TextLabel(this)), edit_(new platform::ui::TextLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(72);
    period_->setObjectName(QStringLiteral("generatePeriod"));
    due_->setObjectName(QStringLiteral("generateDueDate"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    icon_->setFixedSize(40, 40);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(period_);
    texts->addWidget(due_);
    row->addLayout(texts, 1);
    row->addWidget(edit_);
    restyleCard();
}

void BillingPeriodCard::setTexts(const QString &period, const QString &due)
{
    period_->setText(period);
    due_->setText(due);
}

void BillingPeriodCard::restyleCard()
{
    const auto colors = themeColors(this);
    icon_->setPixmap(kitPixmap(this, "calendar_month", 22, kGreen));
    // HexArgb is needed for the tint: the default name() format drops the alpha, which would leave
    // solid green.
    restyle(icon_,
            QStringLiteral("background: %1; border-radius: 12px;")
                .arg(platform::ui::withOpacity(kGreen, 0.18).name(QColor::HexArgb)));
    restyle(period_, QStringLiteral("color: %1; font-size: 17px; font-weight: 800;").arg(colors.textPrimary.name()));
    restyle(due_, QStringLiteral("color: %1; font-size: 13px;").arg(colors.textSecondary.name()));
    edit_->setPixmap(kitPixmap(this, "edit_calendar", 22, colors.textSecondary));
}

// QAbstractButton leaves painting to its subclasses, so the card is drawn here; the hover state is
// read at each paint.
void BillingPeriodCard::paintEvent(QPaintEvent *)
{
    paintTileCard(this, underMouse());
}

void BillingPeriodCard::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The new styles go to the child labels and not to the card, so restyling does not send the
    // card another StyleChange.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyleCard();
}

TemplateCheckTile::TemplateCheckTile(QWidget *parent)
    : QAbstractButton(parent), check_(new platform::ui::TextLabel(this)), icon_(new platform::ui::TextLabel(this)),
      name_(new platform::ui::TextLabel(this)), subtitle_(new platform::ui::TextLabel(this)),
      note_(new platform::ui::TextLabel(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(64);
    check_->setObjectName(QStringLiteral("generateTemplateCheck"));
    name_->setObjectName(QStringLiteral("generateTemplateName"));
    subtitle_->setObjectName(QStringLiteral("generateTemplateSubtitle"));
    subtitle_->setWordWrap(true);
    note_->setObjectName(QStringLiteral("generateTemplateNote"));
    note_->setWordWrap(true);
    note_->hide();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    icon_->setFixedSize(36, 36);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name_);
    texts->addWidget(subtitle_);
    texts->addWidget(note_);
    row->addLayout(texts, 1);
    row->addWidget(check_);
    // toggled fires for clicks and for setChecked() alike, so the tile's look follows its state
    // either way. The constructor does no styling; setTemplate() does the first.
    connect(this, &QAbstractButton::toggled, this, [this] { restyleTile(); });
}

void TemplateCheckTile::setTemplate(const FeeTemplate &feeTemplate, const AppLocalizations &texts,
                                    bool replacesAllClasses)
{
    id_ = feeTemplate.id();
    // Must be set before restyleTile() below, which picks the icon from it.
    recurring_ = feeTemplate.type() == FeeType::recurring;
    name_->setText(feeTemplate.name());
    const QString separator = QStringLiteral(" · ");
    // The parts are the amount, the class or the text for all classes, and the sibling badge if
    // the discount applies: a Sunflowers template with the discount gets three parts and two
    // separators.
    QString subtitle = formatRand(feeTemplate.baseAmount()) + separator +
        feeTemplate.className().value_or(texts.text(QStringLiteral("feeAllClasses")));
    if (feeTemplate.applySiblingDiscount())
        subtitle += separator + texts.text(QStringLiteral("feeSiblingBadge"));
    subtitle_->setText(subtitle);
    note_->setText(texts.format(QStringLiteral("genInvReplacesAllClasses"),
                                {{QStringLiteral("class"), feeTemplate.className().value_or(QString())}}));
    note_->setVisible(replacesAllClasses);
    restyleTile();
}

void TemplateCheckTile::restyleTile()
{
    const auto colors = themeColors(this);
    const bool dark = platform::ui::KitColors::of(this).dark;
    // On the green tint a lighter or darker green than the tint itself stands out.
    const QColor green = dark ? kGreen.lighter(115) : kGreen.darker(140);
    // Qt scales the brightness of the HSV colour: kGreen's is 196, so lighter(115) gives about 225
    // and darker(140) about 140. An unchecked tile takes the theme's secondary text colour
    // instead.
    const QColor accent = isChecked() ? green : colors.textSecondary;
    icon_->setPixmap(kitPixmap(this, recurring_ ? "repeat" : "receipt", 20, accent));
    check_->setPixmap(kitPixmap(this, isChecked() ? "check_box" : "check_box_outline_blank", 24,
                                isChecked() ? green : colors.textHint));
    restyle(icon_,
            QStringLiteral("background: %1; border-radius: 10px;")
                .arg(platform::ui::withOpacity(accent, 0.15).name(QColor::HexArgb)));
    restyle(name_, QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(colors.textPrimary.name()));
    restyle(subtitle_, QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
    restyle(note_, QStringLiteral("color: %1; font-size: 12px; font-style: italic;").arg(colors.textSecondary.name()));
    // The card's fill and border are painted from the check state and the theme, not from a style
    // sheet, so they need a repaint of their own.
    update();
}

void TemplateCheckTile::paintEvent(QPaintEvent *)
{
    const auto c = platform::ui::KitColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const qreal pen = on ? 2 : 1;
    painter.setPen(QPen(on ? kGreen : c.border, pen));
    painter.setBrush(on ? platform::ui::withOpacity(kGreen, c.dark ? 0.16 : 0.12) : c.card);
    // A stroke is centred on its path, so the rectangle shrinks by half the pen: 1 pixel for the
    // checked width of 2, half a pixel for 1. Otherwise the outer half of the border would be cut
    // off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 14, 14);
}

GenerateBanner::GenerateBanner(Kind kind, QWidget *parent)
    : QFrame(parent), kind_(kind), icon_(new platform::ui::TextLabel(this)), text_(new platform::ui::TextLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(icon_, 0, Qt::AlignTop);
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
    restyleBanner();
}

void GenerateBanner::setText(const QString &text)
{
    text_->setText(text);
}

void GenerateBanner::restyleBanner()
{
    const auto colors = themeColors(this);
    const QColor accent = kind_ == Kind::success ? kGreen : kBlue;
    icon_->setPixmap(kitPixmap(this, kind_ == Kind::success ? "check_circle" : "info", 20, accent));
    // Style sheets write a namespace's :: as --. Naming the class keeps the border and tint on the
    // frame itself, as a bare rule would also reach the two labels inside.
    restyle(this,
            QStringLiteral("zumbel--GenerateBanner { background: %1; border: 1px solid %2; "
                           "border-radius: 12px; }")
                .arg(platform::ui::withOpacity(accent, 0.16).name(QColor::HexArgb),
                     platform::ui::withOpacity(accent, 0.5).name(QColor::HexArgb)));
    restyle(
        text_,
        QStringLiteral("color: %1; font-size: 13px;%2")
            .arg(colors.textPrimary.name(), kind_ == Kind::success ? QStringLiteral(" font-weight: 700;") : QString()));
}

} // namespace zumbel

#include "moc_generate_invoices_parts.cpp"
