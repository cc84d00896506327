#include "app/features/daily_log/daily_log_child_tile.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/daily_log/child_log_sections.h"
#include "app/features/daily_log/daily_log_palette.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_avatar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;
using platform::ui::withOpacity;

namespace {

constexpr int kAvatarRadius = 24;
constexpr int kDot = 12;

QString iconOf(DailyLogStatus status)
{
    switch (status) {
    case DailyLogStatus::absent:
        return QStringLiteral("cancel");
    case DailyLogStatus::complete:
        return QStringLiteral("check_circle");
    case DailyLogStatus::inProgress:
        return QStringLiteral("timelapse");
    case DailyLogStatus::notStarted:
        break;
    }
    return QStringLiteral("radio_button_unchecked");
}

} // namespace

bool isLogComplete(const DailyLog &log)
{
    return log.isPresent() && log.breakfastStatus() && log.lunchStatus();
}

DailyLogStatus dailyLogStatus(const std::optional<DailyLog> &log)
{
    if (!log)
        return DailyLogStatus::notStarted;
    if (!log->isPresent())
        return DailyLogStatus::absent;
    return isLogComplete(*log) ? DailyLogStatus::complete : DailyLogStatus::inProgress;
}

QColor dailyLogStatusColor(DailyLogStatus status, const QColor &hint)
{
    switch (status) {
    case DailyLogStatus::absent:
        return daily_log_palette::red();
    case DailyLogStatus::complete:
        return daily_log_palette::green();
    case DailyLogStatus::inProgress:
        return daily_log_palette::amber();
    case DailyLogStatus::notStarted:
        break;
    }
    return hint;
}

QString dailyLogStatusKey(DailyLogStatus status)
{
    switch (status) {
    case DailyLogStatus::absent:
        return QStringLiteral("absent");
    case DailyLogStatus::complete:
        return QStringLiteral("complete");
    case DailyLogStatus::inProgress:
        return QStringLiteral("inProgress");
    case DailyLogStatus::notStarted:
        break;
    }
    return QStringLiteral("notStarted");
}

QString dailyLogStatusLabel(const QWidget *widget, DailyLogStatus status)
{
    const auto texts = AppLocalizations::of(widget);
    switch (status) {
    case DailyLogStatus::absent:
        return texts->text(QStringLiteral("dailyLogAbsent"));
    case DailyLogStatus::complete:
        return texts->text(QStringLiteral("dailyLogComplete"));
    case DailyLogStatus::inProgress:
        return texts->text(QStringLiteral("dailyLogInProgress"));
    case DailyLogStatus::notStarted:
        break;
    }
    return texts->text(QStringLiteral("dailyLogNotStarted"));
}

QString dailyLogSubtitle(const QWidget *widget, const Child &child, const std::optional<DailyLog> &log)
{
    if (!log)
        return child.ageDisplay();
    const auto texts = AppLocalizations::of(widget);
    if (!log->isPresent()) {
        const QString reason = log->absenceReason().value_or(QString());
        return reason.isEmpty() ? texts->text(QStringLiteral("dailyLogMarkedAbsent")) : reason;
    }
    if (const auto mood = log->arrivalMood())
        return emoji(*mood) + QLatin1Char(' ') + moodLabel(widget, *mood);
    return texts->text(QStringLiteral("dailyLogPresent"));
}

DailyLogChildTile::DailyLogChildTile(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(76);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);

    // The dot sits over the avatar's bottom right corner.
    avatarBox_ = new QWidget(this);
    avatarBox_->setFixedSize(kAvatarRadius * 2 + 2, kAvatarRadius * 2 + 2);
    avatar_ = new ZumbelAvatar(std::nullopt, QString(), kAvatarRadius, false, std::nullopt, std::nullopt, {},
                               avatarBox_);
    avatar_->setGeometry(0, 0, kAvatarRadius * 2, kAvatarRadius * 2);
    avatar_->setGraphicsEffect(new QGraphicsOpacityEffect(avatar_));
    dot_ = new platform::ui::TextLabel(avatarBox_);
    dot_->setObjectName(QStringLiteral("tileStatusDot"));
    dot_->setFixedSize(kDot + 4, kDot + 4);
    dot_->move(avatarBox_->width() - kDot - 4, avatarBox_->height() - kDot - 4);
    row->addWidget(avatarBox_);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *nameRow = new QHBoxLayout();
    nameRow->setSpacing(6);
    name_ = new platform::ui::TextLabel(this);
    name_->setObjectName(QStringLiteral("tileName"));
    allergy_ = new platform::ui::TextLabel(this);
    allergy_->setObjectName(QStringLiteral("tileAllergyBadge"));
    allergy_->setFixedSize(20, 20);
    allergy_->setAlignment(Qt::AlignCenter);
    nameRow->addWidget(name_);
    nameRow->addWidget(allergy_);
    nameRow->addStretch();
    subtitle_ = new platform::ui::TextLabel(this);
    subtitle_->setObjectName(QStringLiteral("tileSubtitle"));
    subtitle_->setMinimumWidth(0);
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addLayout(nameRow);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);

    pill_ = new platform::ui::StatusPill(QString(), QColor(), this);
    pill_->setObjectName(QStringLiteral("tileStatus"));
    row->addWidget(pill_);
}

void DailyLogChildTile::setChild(const Child &child, const std::optional<DailyLog> &log)
{
    child_ = child;
    log_ = log;
    status_ = dailyLogStatus(log);
    avatar_->setAvatarUrl(child.photoUrl());
    avatar_->setInitials(child.initials());
    name_->setText(child.fullName());
    allergy_->setVisible(child.hasAllergyAlert());
    restyle();
}

QString DailyLogChildTile::styleSheet(const ZumbelAdaptiveColors &colors)
{
    const QColor red = daily_log_palette::red();
    const QColor green = daily_log_palette::green();
    const QColor absentGround = lerpColor(colors.surface, red, 0.08);
    QString sheet;
    // The card, ringed in its status when absent or complete.
    const auto card = [&](const QString &selector, const QColor &background, const QColor &border) {
        sheet += QStringLiteral("zumbel--DailyLogChildTile%1 { background: %2; border: 1px solid %3; "
                                "border-radius: 16px; }\n")
                     .arg(selector, background.name(), border.name());
    };
    card(QString(), colors.surface, colors.border);
    card(QStringLiteral("[status=\"absent\"]"), absentGround, red);
    card(QStringLiteral("[status=\"complete\"]"), colors.surface, green);
    // The dot in the status colour, ringed in the card's background.
    const auto dot = [&](DailyLogStatus status, const QColor &background) {
        sheet += QStringLiteral("QLabel#tileStatusDot[status=\"%1\"] { background: %2; border: 2px solid %3; "
                                "border-radius: %4px; }\n")
                     .arg(dailyLogStatusKey(status), dailyLogStatusColor(status, colors.textHint).name(),
                          background.name())
                     .arg((kDot + 4) / 2);
    };
    dot(DailyLogStatus::absent, absentGround);
    dot(DailyLogStatus::complete, colors.surface);
    dot(DailyLogStatus::inProgress, colors.surface);
    dot(DailyLogStatus::notStarted, colors.surface);
    sheet += QStringLiteral("QLabel#tileName { font-size: 15px; font-weight: 700; color: %1; }\n"
                            "QLabel#tileName[status=\"absent\"] { color: %2; }\n"
                            "QLabel#tileAllergyBadge { background: %3; border-radius: 10px; }\n"
                            "QLabel#tileSubtitle { color: %2; font-size: 13px; }\n")
                 .arg(colors.textPrimary.name(), colors.textSecondary.name(), red.darker(115).name());
    return sheet;
}

void DailyLogChildTile::restyle()
{
    if (!child_)
        return;
    // The colours come from the list's style sheet, chosen by status.
    const QString status = dailyLogStatusKey(status_);
    setStyleState(this, "status", status);
    setStyleState(dot_, "status", status);
    setStyleState(name_, "status", status);
    const bool absent = status_ == DailyLogStatus::absent;
    static_cast<QGraphicsOpacityEffect *>(avatar_->graphicsEffect())->setOpacity(absent ? 0.4 : 1.0);
    QFont font = name_->font();
    if (font.strikeOut() != absent) {
        font.setStrikeOut(absent);
        name_->setFont(font);
    }
    if (allergy_->isVisibleTo(this) && allergyRatio_ != devicePixelRatioF()) {
        allergyRatio_ = devicePixelRatioF();
        allergy_->setPixmap(KitIcons::pixmap(QStringLiteral("warning"), 13, Qt::white, allergyRatio_));
    }

    subtitleText_ = dailyLogSubtitle(this, *child_, log_);
    subtitle_->setToolTip(subtitleText_);
    elideSubtitle();

    restylePill();
    pill_->setIconName(iconOf(status_));
    pill_->setText(dailyLogStatusLabel(this, status_));
}

void DailyLogChildTile::restylePill()
{
    const QColor color = dailyLogStatusColor(status_, themeColors(this).textHint);
    if (pill_->color() != color)
        pill_->setColor(color);
}

void DailyLogChildTile::elideSubtitle()
{
    subtitle_->setText(subtitle_->fontMetrics().elidedText(subtitleText_, Qt::ElideRight, subtitle_->width()));
}

void DailyLogChildTile::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    elideSubtitle();
}

void DailyLogChildTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void DailyLogChildTile::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // Only the pill's colour is the tile's own; the sheet's colours follow the
    // theme by themselves, and polishing sends a palette change of its own.
    if (event->type() == QEvent::PaletteChange && child_)
        restylePill();
    else if (event->type() == QEvent::LanguageChange)
        restyle();
}

} // namespace zumbel

#include "moc_daily_log_child_tile.cpp"
