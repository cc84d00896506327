/*
 * Shows one person as a clickable framed row and redraws only when its values differ from the last
 * ones. setPerson() compares the new values with a stored list, updates the child widgets and then
 * calls restyle(), which derives the border from the alert badge's visibility. A palette change
 * runs restyle() too, since its colours are written into style sheets and a pixmap.
 */
#include "app/core/widgets/person_row_tile.h"

#include "app/core/widgets/theme_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_avatar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zumbel {

PersonRowTile::PersonRowTile(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    // One height for every row: a long list lays out without asking each row.
    setFixedHeight(68);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(12);
    avatar_ = new ZumbelAvatar(std::nullopt, QString(), 22, false, std::nullopt, std::nullopt, {}, this);
    row->addWidget(avatar_);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    name_ = new platform::ui::TextLabel(this);
    name_->setObjectName(QStringLiteral("personName"));
    name_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    subtitle_ = new platform::ui::TextLabel(this);
    subtitle_->setObjectName(QStringLiteral("personSubtitle"));
    texts->addWidget(name_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    alert_ = new platform::ui::StatusPill(QString(), alertColor(), this);
    alert_->setObjectName(QStringLiteral("personAlert"));
    alert_->setIconName(QStringLiteral("warning_amber"));
    row->addWidget(alert_);
    chevron_ = new platform::ui::TextLabel(this);
    row->addWidget(chevron_);
    restyle();
}

void PersonRowTile::setPerson(const std::optional<QString> &photo, const QString &initials, const QString &name,
                              const QString &subtitle, const std::optional<QString> &alert)
{
    // The line break stands for no alert, so a missing alert and an empty one compare as
    // different. The stored list starts empty, so the first call never matches these five entries.
    const QStringList now{photo.value_or(QString()), initials, name, subtitle, alert.value_or(QStringLiteral("\n"))};
    // Lists hand every row its values on each update: unchanged rows stay as they are.
    if (now == shown_)
        return;
    shown_ = now;
    avatar_->setAvatarUrl(photo);
    avatar_->setInitials(initials);
    name_->setText(name);
    subtitle_->setText(subtitle);
    // The visibility has to be set before restyle(), which reads it to choose the border.
    alert_->setVisible(alert.has_value());
    alert_->setText(alert.value_or(QString()));
    restyle();
}

void PersonRowTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the row and released outside it does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void PersonRowTile::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void PersonRowTile::restyle()
{
    const auto colors = themeColors(this);
    // isVisibleTo() asks whether the badge would show if the row did, so the border is right even
    // while the row itself is still hidden.
    const QColor border = alert_->isVisibleTo(this) ? alertColor() : colors.border;
    // The namespace is needed because the member restyle() hides the free function. In a style
    // sheet selector "--" stands for "::", and naming the class keeps the border off the child
    // widgets.
    zumbel::restyle(
        this,
        QStringLiteral("zumbel--PersonRowTile { background: %1; border: %2px solid %3; border-radius: 14px; }")
            .arg(colors.surface.name())
            .arg(alert_->isVisibleTo(this) ? 2 : 1)
            .arg(border.name()));
    zumbel::restyle(subtitle_, QStringLiteral("color: %1; font-size: 13px;").arg(colors.textSecondary.name()));
    chevron_->setPixmap(
        platform::ui::KitIcons::pixmap(QStringLiteral("chevron_right"), 22, colors.textHint, devicePixelRatioF()));
}

} // namespace zumbel

#include "moc_person_row_tile.cpp"
