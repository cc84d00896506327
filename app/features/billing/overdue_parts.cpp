/*
 * Draws the pieces of a list of overdue invoice lines: a summary card, band headings and tiles.
 * overdueBand turns a number of days into a band, and the band gives the colour, title and widget
 * name, so a heading and the tiles of its band match. Heading and tile take their data and colours
 * once, in the constructor, while the summary card can be given new texts and be restyled. Small
 * helpers adapt text colours to light or dark cards and write the tinted backgrounds.
 */
#include "app/features/billing/overdue_parts.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_hub_parts.h"
#include "app/features/billing/invoice_labels.h"
#include "app/features/billing/line_figure.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zumbel {

namespace {

const QColor kRed(0xE7, 0x9A, 0x9A);

// Readable on the card: darker on light cards, lighter on dark ones.
QColor onCard(const QWidget *widget, const QColor &color)
{
    return platform::ui::KitColors::of(widget).dark ? color.lighter(110) : color.darker(130);
}

QString tintStyle(const QColor &color, double opacity, int radius)
{
    // HexArgb keeps the alpha in the colour string; a plain name() would drop it and turn the tint
    // solid.
    return QStringLiteral("background: %1; border-radius: %2px;")
        .arg(platform::ui::withOpacity(color, opacity).name(QColor::HexArgb))
        .arg(radius);
}

} // namespace

// The tests run from the oldest band down, so the second needs no upper bound: 15 gives oldest, 14
// and 8 give middle, 7 and 0 give newest, as does a negative number.
OverdueBand overdueBand(int daysOverdue)
{
    if (daysOverdue > 14)
        return OverdueBand::oldest;
    if (daysOverdue >= 8)
        return OverdueBand::middle;
    return OverdueBand::newest;
}

QColor overdueBandColor(OverdueBand band)
{
    switch (band) {
    case OverdueBand::oldest:
        return kRed;
    case OverdueBand::middle:
        return {0xF5, 0xC4, 0x30};
    case OverdueBand::newest:
        return {0xE8, 0xB8, 0x9A};
    }
    return kRed;
}

QString overdueBandTitle(OverdueBand band, const AppLocalizations &texts)
{
    switch (band) {
    case OverdueBand::oldest:
        return texts.text(QStringLiteral("overdueGroupOldest"));
    case OverdueBand::middle:
        return texts.text(QStringLiteral("overdueGroupMiddle"));
    case OverdueBand::newest:
        return texts.text(QStringLiteral("overdueGroupNewest"));
    }
    return {};
}

// Fixed words instead of translations, so widget names do not change with the language.
QString overdueBandName(OverdueBand band)
{
    switch (band) {
    case OverdueBand::oldest:
        return QStringLiteral("oldest");
    case OverdueBand::middle:
        return QStringLiteral("middle");
    case OverdueBand::newest:
        return QStringLiteral("newest");
    }
    return {};
}

OverdueSummaryCard::OverdueSummaryCard(QWidget *parent)
    : QFrame(parent), icon_(new platform::ui::TextLabel(this)), total_(new platform::ui::TextLabel(this)),
      count_(new platform::ui::TextLabel(this))
{
    setObjectName(QStringLiteral("overdueSummary"));
    total_->setObjectName(QStringLiteral("overdueTotal"));
    count_->setObjectName(QStringLiteral("overdueCount"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(16);
    icon_->setFixedSize(48, 48);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(total_);
    texts->addWidget(count_);
    row->addLayout(texts, 1);
    restyleCard();
}

void OverdueSummaryCard::setTexts(const QString &total, const QString &count)
{
    total_->setText(total);
    count_->setText(count);
}

// Reads the theme and the pixel ratio at the time of the call, so it has to run again after either
// changes. The constructor calls it last because it needs the three labels.
void OverdueSummaryCard::restyleCard()
{
    const auto colors = themeColors(this);
    // Qt style sheets write the namespace separator as "--". Naming the class keeps the border and
    // background off the labels inside, which a bare rule would also reach; renaming the class or
    // namespace means changing this string too.
    restyle(this,
            QStringLiteral("zumbel--OverdueSummaryCard { background: %1; border: 1px solid %2; "
                           "border-radius: 16px; }")
                .arg(platform::ui::withOpacity(kRed, 0.16).name(QColor::HexArgb),
                     platform::ui::withOpacity(kRed, 0.45).name(QColor::HexArgb)));
    icon_->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("warning_amber"), 28, kRed, devicePixelRatioF()));
    // Radius 24 is half of the 48 pixel side, which makes the square a circle.
    restyle(icon_, tintStyle(kRed, 0.22, 24));
    restyle(total_, QStringLiteral("color: %1; font-size: 28px; font-weight: 800;").arg(onCard(this, kRed).name()));
    restyle(count_, QStringLiteral("color: %1; font-size: 13px;").arg(colors.textSecondary.name()));
}

OverdueGroupHeader::OverdueGroupHeader(OverdueBand band, const QString &title, QWidget *parent)
    : QWidget(parent), dot_(new platform::ui::TextLabel(this)), title_(new platform::ui::TextLabel(title, this))
{
    setObjectName(QStringLiteral("overdueGroup_") + overdueBandName(band));
    title_->setObjectName(QStringLiteral("overdueGroupTitle"));
    const QColor color = overdueBandColor(band);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 0, 4);
    row->setSpacing(8);
    dot_->setFixedSize(10, 10);
    // Full opacity and a radius of half the 10 pixel side give a solid round dot.
    restyle(dot_, tintStyle(color, 1.0, 5));
    row->addWidget(dot_);
    row->addWidget(title_, 1);
    restyle(title_, QStringLiteral("color: %1; font-size: 14px; font-weight: 700;").arg(color.name()));
}

// Keeps its own copy of the line for line(). daysOverdue only sets the number and the band's
// colour and is not kept, so a new day count needs a new tile.
OverdueTile::OverdueTile(const FeeAssignmentWithDetails &line, int daysOverdue, const AppLocalizations &texts,
                         QWidget *parent)
    : QAbstractButton(parent), line_(line)
{
    setObjectName(QStringLiteral("overdueTile_") + line.id());
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(78);
    // The theme is read from the parent, here and in onCard() below, not from the tile still being
    // built.
    const auto colors = themeColors(parent);
    const QColor color = overdueBandColor(overdueBand(daysOverdue));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto *square = new QWidget(this);
    square->setObjectName(QStringLiteral("overdueDaysSquare"));
    square->setFixedSize(52, 52);
    // The id selector limits the tint to the square; without it the two labels inside would get
    // the rounded background too. It has to match the object name set above.
    restyle(square, QStringLiteral("#overdueDaysSquare { %1 }").arg(tintStyle(color, 0.2, 12)));
    auto *squareColumn = new QVBoxLayout(square);
    squareColumn->setContentsMargins(0, 4, 0, 4);
    squareColumn->setSpacing(0);
    auto *days = new platform::ui::TextLabel(QString::number(daysOverdue), square);
    days->setObjectName(QStringLiteral("overdueDays"));
    days->setAlignment(Qt::AlignCenter);
    restyle(days, QStringLiteral("color: %1; font-size: 20px; font-weight: 800;").arg(onCard(parent, color).name()));
    auto *daysWord = new platform::ui::TextLabel(texts.text(QStringLiteral("overdueDays")), square);
    daysWord->setAlignment(Qt::AlignCenter);
    restyle(daysWord, QStringLiteral("color: %1; font-size: 10px;").arg(onCard(parent, color).name()));
    squareColumn->addWidget(days);
    squareColumn->addWidget(daysWord);
    row->addWidget(square);

    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    auto *name = new platform::ui::TextLabel(line.childFullName(), this);
    name->setObjectName(QStringLiteral("overdueChild"));
    restyle(name, QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(colors.textPrimary.name()));
    // A line without a family gets the overdueNoFamily text in its place, so the separator still
    // follows a word.
    auto *detail = new platform::ui::TextLabel(
        line.familyName().value_or(texts.text(QStringLiteral("overdueNoFamily"))) + QStringLiteral(" · ") +
            line.feeName(),
        this);
    detail->setObjectName(QStringLiteral("overdueDetail"));
    restyle(detail, QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
    middle->addWidget(name);
    middle->addWidget(detail);
    row->addLayout(middle, 1);

    auto *end = new QVBoxLayout;
    end->setSpacing(2);
    // Only the amount is used; billedOf, which is set for a partly paid line, is not shown on this
    // tile.
    auto *amount = new platform::ui::TextLabel(lineFigure(line, texts).amount, this);
    amount->setObjectName(QStringLiteral("overdueAmount"));
    restyle(amount, QStringLiteral("color: %1; font-size: 15px; font-weight: 800;").arg(onCard(parent, color).name()));
    auto *chevron = new platform::ui::TextLabel(this);
    chevron->setPixmap(
        platform::ui::KitIcons::pixmap(QStringLiteral("chevron_right"), 20, colors.textHint, devicePixelRatioF()));
    end->addWidget(amount, 0, Qt::AlignRight);
    end->addWidget(chevron, 0, Qt::AlignRight);
    row->addLayout(end);
}

void OverdueTile::paintEvent(QPaintEvent *)
{
    // Draws just the card; the square and the labels are child widgets that paint on top of it.
    paintTileCard(this, underMouse());
}

} // namespace zumbel

#include "moc_overdue_parts.cpp"
