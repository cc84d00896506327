/*
 * Draws one audit row as a clickable card with icon, action badge, table name, summary, user and
 * time. The constructor only arranges empty labels; setRow() fills all of them from a row and may
 * be called again with another one. It also keeps the row, so that whoever handles tapped() can
 * ask for it. Wording, colours and icons for the action come from the audit functions, the rest of
 * the palette from the theme.
 */
#include "app/features/admin/audit_tile.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/audit_format.h"
#include "app/features/admin/staff_labels.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/elided_text_label.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

AuditTile::AuditTile(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    icon_ = new platform::ui::TextLabel(this);
    icon_->setFixedSize(38, 38);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_, 0, Qt::AlignTop);
    // Made without a parent; addLayout() further down hands it to the row layout, which then owns
    // it.
    auto *column = new QVBoxLayout();
    column->setSpacing(3);
    auto *top = new QHBoxLayout();
    top->setSpacing(8);
    action_ = new platform::ui::TextLabel(this);
    action_->setObjectName(QStringLiteral("auditTileAction"));
    top->addWidget(action_);
    table_ = new platform::ui::ElidedTextLabel(this);
    table_->setObjectName(QStringLiteral("auditTileTable"));
    QFont bold = table_->font();
    bold.setBold(true);
    table_->setFont(bold);
    // The table name takes the width the badge leaves over, so a long name is shortened and the
    // badge keeps its size.
    top->addWidget(table_, 1);
    column->addLayout(top);
    summary_ = new platform::ui::ElidedTextLabel(this);
    summary_->setObjectName(QStringLiteral("auditTileSummary"));
    column->addWidget(summary_);
    user_ = new platform::ui::TextLabel(this);
    user_->setObjectName(QStringLiteral("auditTileUser"));
    column->addWidget(user_);
    row->addLayout(column, 1);
    date_ = new platform::ui::TextLabel(this);
    date_->setObjectName(QStringLiteral("auditTileDate"));
    row->addWidget(date_, 0, Qt::AlignTop);
    chevron_ = new platform::ui::TextLabel(this);
    row->addWidget(chevron_);
}

// Sets every label anew, including visibility, so nothing of a previous row remains. Theme colours
// are read here as well, which means a theme change shows after the next call.
void AuditTile::setRow(const QJsonObject &row, const AppLocalizations &texts)
{
    row_ = row;
    const ZumbelAdaptiveColors colors = themeColors(this);
    // Qt style sheets write the "::" of a namespace as "--". The selector confines border and
    // background to the tile; without it the labels inside, which are frames too, would inherit
    // the box.
    setStyleSheet(QStringLiteral("zumbel--AuditTile { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(colors.surface.name(), colors.border.name()));
    const std::optional<QString> action = rowText(row, QStringLiteral("action"));
    const QColor tone = audit::actionColor(action);
    // Leaves %4 open on purpose, as the opacity differs by use. A DELETE gives
    // "rgba(231,154,154,%4)", and tint.arg(0.12) then completes it to "rgba(231,154,154,0.12)".
    const QString tint = QStringLiteral("rgba(%1,%2,%3,%4)").arg(tone.red()).arg(tone.green()).arg(tone.blue());
    icon_->setPixmap(KitIcons::pixmap(audit::actionIcon(action), 20, tone));
    icon_->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(tint.arg(0.12)));
    action_->setText(action.value_or(QString()));
    // The opacity is filled in before the outer arg() runs, so no open placeholder of the tint can
    // mix with those of the style text.
    action_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 1px 6px; "
                                          "font-size: 10px; font-weight: 700;")
                               .arg(tone.darker(140).name(), tint.arg(0.18)));
    const QString table = audit::tableLabel(rowText(row, QStringLiteral("table_name")));
    table_->setFullText(table, 260);
    table_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
    // Both sides are passed, because changeSummary() itself picks the old one for a DELETE and the
    // new one otherwise.
    const QString summary = audit::changeSummary(action, audit::side(row, QStringLiteral("new_data")),
                                                 audit::side(row, QStringLiteral("old_data")));
    // A hidden label takes no room in the layout, so a row without a summary gives a lower tile.
    summary_->setVisible(!summary.isEmpty());
    summary_->setFullText(summary, 420);
    summary_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
    // Rows without a user's address are credited to the system text.
    user_->setText(rowText(row, QStringLiteral("user_email")).value_or(texts.text(QStringLiteral("auditSystem"))));
    user_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(colors.textSecondary.name()));
    const std::optional<QString> created = rowText(row, QStringLiteral("created_at"));
    // Only a missing time hides the label; an unreadable one leaves it visible but empty.
    date_->setVisible(created.has_value());
    date_->setText(created ? audit::formatDate(*created) : QString());
    date_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(colors.textHint.name()));
    chevron_->setPixmap(KitIcons::pixmap(QStringLiteral("chevron_right"), 20, colors.textHint));
}

// A tap counts on release of the left button inside the tile, so dragging off before letting go
// cancels it. The position is local to the widget, as rect() is.
void AuditTile::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

} // namespace zumbel

#include "moc_audit_tile.cpp"
