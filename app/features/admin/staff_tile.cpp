/*
 * Shows one staff row as a tile that can be tapped. The constructor creates the widgets without
 * content, and setRow() fills in texts, colours and visibility from the row, the class list and
 * the current theme. opens() decides from the stored row whether the tile reacts, and the cursor,
 * the chevron and the mouse handler all follow it. Call setRow() again after a change of language
 * or theme, since the tile watches neither.
 */
#include "app/features/admin/staff_tile.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/staff_labels.h"
#include "app/features/admin/staff_row.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zumbel {

namespace {
const QColor kWarning(0xE7, 0x9A, 0x9A);
} // namespace

StaffTile::StaffTile(QWidget *parent) : QFrame(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    avatar_ = new ZumbelAvatar(std::nullopt, QString(), 22, false, std::nullopt, std::nullopt, {}, this);
    row->addWidget(avatar_);
    auto *column = new QVBoxLayout();
    column->setSpacing(4);
    name_ = new platform::ui::TextLabel(this);
    name_->setObjectName(QStringLiteral("staffTileName"));
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    column->addWidget(name_);
    auto *details = new QHBoxLayout();
    details->setSpacing(6);
    // A starting colour only; setRow() replaces it with the tint of the role.
    role_ = new platform::ui::StatusPill(QString(), QColor(0xB8, 0xE0, 0xC8), this);
    role_->setObjectName(QStringLiteral("staffTileRole"));
    details->addWidget(role_);
    className_ = new platform::ui::TextLabel(this);
    className_->setObjectName(QStringLiteral("staffTileClass"));
    details->addWidget(className_);
    inactive_ = new platform::ui::TextLabel(this);
    inactive_->setObjectName(QStringLiteral("staffTileInactive"));
    details->addWidget(inactive_);
    details->addStretch();
    column->addLayout(details);
    row->addLayout(column, 1);
    chevron_ = new platform::ui::TextLabel(this);
    chevron_->setObjectName(QStringLiteral("staffTileChevron"));
    row->addWidget(chevron_);
}

bool StaffTile::opens() const
{
    // Before the first setRow() the stored row is empty and has no role, so this returns true.
    return !StaffRow(row_).isSuperAdmin();
}

void StaffTile::setRow(const QJsonObject &row, const QList<SchoolClass> &classes, const AppLocalizations &texts)
{
    // Stored first, because opens() reads row_ and is used below for the cursor and the chevron.
    row_ = row;
    const StaffRow staff(row);
    const ZumbelAdaptiveColors colors = themeColors(this);
    // Qt style sheets write the namespace separator "::" as "--". Naming the class keeps the
    // border and background off the child labels, so the selector must change along with the class
    // or namespace.
    setStyleSheet(QStringLiteral("zumbel--StaffTile { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(colors.surface.name(), colors.border.name()));
    setCursor(opens() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    avatar_->setAvatarUrl(staff.avatarUrl());
    avatar_->setInitials(staff.initials(texts));
    name_->setText(staff.name(texts));
    // The name is greyed when the access is withdrawn, in addition to the "Inactive" label below.
    name_->setStyleSheet(
        QStringLiteral("color: %1;").arg((staff.isActive() ? colors.textPrimary : colors.textSecondary).name()));
    // A row without a role gives an empty string, which localizedRole() returns unchanged and
    // roleTint() gives its default colour.
    const QString role = staff.role().value_or(QString());
    role_->setText(localizedRole(texts, role));
    role_->setColor(roleTint(role));
    QString className;
    // A class id that is not in the list leaves className empty, and the label is then hidden. The
    // loop does not stop at a match, so with duplicate ids the last one would be shown.
    if (const auto classId = staff.classId()) {
        for (const SchoolClass &schoolClass : classes)
            if (schoolClass.id() == *classId)
                className = QStringLiteral("· ") + schoolClass.name();
    }
    className_->setText(className);
    // Visibility is set both ways on each call, so a tile given another row does not keep a label
    // of the previous one.
    className_->setVisible(!className.isEmpty());
    className_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    inactive_->setText(QStringLiteral("· ") + texts.text(QStringLiteral("staffInactive")));
    inactive_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(kWarning.name()));
    inactive_->setVisible(!staff.isActive());
    chevron_->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("chevron_right"), 20, colors.textHint));
    chevron_->setVisible(opens());
}

void StaffTile::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // The release must be of the left button and inside the tile, so a press dragged off the tile
    // and let go there does not count as a tap. The position is relative to this widget, as is
    // rect().
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && opens())
        emit tapped();
}

} // namespace zumbel

#include "moc_staff_tile.cpp"
