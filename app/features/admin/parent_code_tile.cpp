/*
 * Lays out one invite code as a row of widgets and refills it on demand. The constructor builds
 * the row once and connects the copy button; setRow() then writes texts, colours and badge from a
 * JSON row. The two share the code and the "copied" text as members, which the click handler reads
 * when pressed, so a tile can take another row without being reconnected. Theme colours are also
 * fetched in setRow(), so a changed theme shows after its next call.
 */
#include "app/features/admin/parent_code_tile.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/invite_badge.h"
#include "app/features/admin/parent_code_section.h"
#include "app/features/admin/staff_labels.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

ParentCodeTile::ParentCodeTile(QWidget *parent) : QFrame(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    icon_ = new platform::ui::TextLabel(this);
    icon_->setFixedSize(36, 36);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto *column = new QVBoxLayout();
    column->setSpacing(2);
    codeLabel_ = new platform::ui::TextLabel(this);
    codeLabel_->setObjectName(QStringLiteral("parentCodeTileCode"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    codeLabel_->setFont(mono);
    column->addWidget(codeLabel_);
    child_ = new platform::ui::TextLabel(this);
    child_->setObjectName(QStringLiteral("parentCodeTileChild"));
    column->addWidget(child_);
    // The stretch of 1 gives the spare width to this column, which keeps the badge and the copy
    // button at the far edge.
    row->addLayout(column, 1);
    badge_ = new platform::ui::TextLabel(this);
    badge_->setObjectName(QStringLiteral("parentCodeTileBadge"));
    row->addWidget(badge_);
    copy_ = new QToolButton(this);
    copy_->setObjectName(QStringLiteral("parentCodeTileCopy"));
    copy_->setAutoRaise(true);
    copy_->setIconSize(QSize(20, 20));
    row->addWidget(copy_);
    // Captures the tile, not the strings, so a press copies what setRow() stored last.
    connect(copy_, &QToolButton::clicked, this, [this] { copyParentCode(this, code_, copiedText_); });
}

void ParentCodeTile::setRow(const QJsonObject &row, const AppLocalizations &texts)
{
    const ZumbelAdaptiveColors colors = themeColors(this);
    // Qt style sheets write the "::" of a namespace as "--". Naming the class keeps the border off
    // the child labels.
    setStyleSheet(
        QStringLiteral("zumbel--ParentCodeTile { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(colors.surface.name(), colors.border.name()));
    code_ = rowText(row, QStringLiteral("code")).value_or(QString());
    copiedText_ = texts.text(QStringLiteral("parentCodesCopied"));
    // darker(130) divides the brightness by 1.3, so the green's 196 becomes about 150 and stands
    // out on the pale tint of the same green.
    icon_->setPixmap(KitIcons::pixmap(QStringLiteral("vpn_key"), 18, QColor(0x9D, 0xC4, 0x9C).darker(130)));
    icon_->setStyleSheet(QStringLiteral("background: rgba(157,196,156,0.18); border-radius: 10px;"));
    codeLabel_->setText(code_);
    codeLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
    // The child comes nested in the row; anything but an object, such as null or a missing key,
    // shows the "unknown" text.
    const QJsonValue child = row.value(QStringLiteral("children"));
    child_->setText(child.isObject() ? child[QStringLiteral("first_name")].toString() + QLatin1Char(' ') +
                            child[QStringLiteral("last_name")].toString()
                                     : texts.text(QStringLiteral("staffUnknown")));
    child_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    copy_->setIcon(KitIcons::icon(QStringLiteral("content_copy"), 20, colors.textSecondary));
    // The badge is worked out for the moment of this call and does not move on by itself as time
    // passes.
    const std::optional<InviteBadge> badge = inviteBadge(texts, row, QDateTime::currentDateTime());
    badge_->setVisible(badge.has_value());
    if (!badge)
        return;
    badge_->setText(badge->text);
    QColor text;
    // Kept as a string because QColor::name() gives no alpha, which the two tinted fills need.
    QString fill;
    switch (badge->tone) {
    case InviteBadge::Tone::Muted:
        text = colors.textHint;
        fill = colors.inputFill.name();
        break;
    case InviteBadge::Tone::Warning:
        text = QColor(0xE7, 0x9A, 0x9A);
        fill = QStringLiteral("rgba(231,154,154,0.10)");
        break;
    case InviteBadge::Tone::Brand:
        text = QColor(0x9D, 0xC4, 0x9C);
        fill = QStringLiteral("rgba(157,196,156,0.08)");
        break;
    }
    badge_->setProperty("tone", static_cast<int>(badge->tone));
    badge_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px; "
                                         "font-size: 11px; font-weight: 600;")
                              .arg(text.name(), fill));
}

} // namespace zumbel

#include "moc_parent_code_tile.cpp"
