/*
 * Shows one child as a card with avatar, status dot, name, allergy badge, subtitle and status
 * pill, and emits clicked on a left click. setChild stores the child and the log and derives the
 * status; restyle then makes the texts, and measure caches the sizes that sizeHint and parts build
 * on. Most of the card is painted by hand in paintEvent, while a child with a photo gets an avatar
 * widget with a dot widget above it, placed by placeAvatar. The cached sizes must be renewed
 * whenever a text or the font changes, before the layout is used again.
 */
#include "app/features/daily_log/daily_log_child_tile.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/daily_log/child_log_sections.h"
#include "app/features/daily_log/daily_log_palette.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/repeated_text.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/tool_tips.h"
#include "shared/zumbel_avatar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolTip>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

namespace {

constexpr int kAvatarRadius = 24;
// 24 * 2 + 2 = 50: the picture takes 48, and the 2 pixels left over let the status dot stick out
// at the corner.
constexpr int kAvatarBox = kAvatarRadius * 2 + 2;
// The coloured part only; with a ring of 2 pixels all round, the dot takes 16.
constexpr int kDot = 12;
constexpr int kBadge = 20;
constexpr QMargins kPadding(14, 10, 14, 10);
// Between the avatar, the texts and the pill; the name and its badge; the
// name and the subtitle.
constexpr int kGap = 12;
constexpr int kNameGap = 6;
constexpr int kLineGap = 2;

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

// The status colour ringed in the card's background.
void paintDot(QPainter &p, const QRectF &rect, const QColor &fill, const QColor &ring)
{
    // The ring is a full disc with a smaller one painted over it: a rect of 16 leaves 12, which is
    // kDot. Save and restore keep the pen, brush and antialiasing from reaching what the caller
    // paints next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(rect);
    p.setBrush(fill);
    p.drawEllipse(rect.adjusted(2, 2, -2, -2));
    p.restore();
}

// The status dot over a picture's corner, which only a widget above the
// picture's own can be.
class StatusDot : public QWidget {
public:
    // The fill and the ring, asked for at each paint so a new theme shows.
    using Colors = std::function<std::pair<QColor, QColor>()>;

    StatusDot(Colors colors, QWidget *parent) : QWidget(parent), colors_(std::move(colors))
    {
        setObjectName(QStringLiteral("tileStatusDot"));
        setFixedSize(kDot + 4, kDot + 4);
        // Mouse events go to what lies beneath the dot, so it does not take clicks meant for the
        // tile.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto [fill, ring] = colors_();
        QPainter p(this);
        paintDot(p, QRectF(rect()), fill, ring);
    }

private:
    Colors colors_;
};

} // namespace

// A meal counts once it has an answer, so "ate none" completes it as well. The snacks do not
// matter: breakfast and lunch answered is enough for a present child.
bool isLogComplete(const DailyLog &log)
{
    return log.isPresent() && log.breakfastStatus() && log.lunchStatus();
}

// Absence is tested before the meals, so an absent child's log is never complete or in progress. A
// present child with breakfast but no lunch is in progress.
DailyLogStatus dailyLogStatus(const std::optional<DailyLog> &log)
{
    if (!log)
        return DailyLogStatus::notStarted;
    if (!log->isPresent())
        return DailyLogStatus::absent;
    return isLogComplete(*log) ? DailyLogStatus::complete : DailyLogStatus::inProgress;
}

// The hint colour stands for a day not started, since that one has no colour of its own in the
// palette and depends on the theme.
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

// The first that applies wins: the age without a log, the absence reason or a general text when
// absent, the arrival mood, and last the plain "present" text. An empty reason is treated like a
// missing one.
QString dailyLogSubtitle(const QWidget *widget, const Child &child, const std::optional<DailyLog> &log)
{
    const auto texts = AppLocalizations::of(widget);
    if (!log)
        return child.ageDisplay(*texts);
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
    // The same height that sizeHint answers; the two have to change together. The 1px margins and
    // the padding of 10 above and below leave 76 - 2 - 20 = 54 for the content.
    setFixedHeight(76);
    // Inside the card's border.
    setContentsMargins(1, 1, 1, 1);
}

// A child with a picture gets the avatar widget that loads it, and the dot
// above it; the initials and the dot of the others are painted.
void DailyLogChildTile::showPicture()
{
    // The widgets are made once and kept. If the tile later shows a child without a photo,
    // setChild passes them that child's photo value and initials, and paintEvent goes on leaving
    // the avatar to them.
    if (avatar_)
        return;
    avatar_ = new ZumbelAvatar(std::nullopt, QString(), kAvatarRadius, false, std::nullopt, std::nullopt, {}, this);
    dot_ = new StatusDot([this] { return std::pair(statusColor(), card().background); }, this);
    placeAvatar();
    // Children added to a parent that is already visible stay hidden until they are shown
    // explicitly.
    avatar_->show();
    dot_->show();
}

void DailyLogChildTile::setChild(const Child &child, const std::optional<DailyLog> &log)
{
    // Taken before anything changes, so the surrounding layout is only asked to run again when the
    // new texts really need another size.
    const QSize hint = sizeHint();
    child_ = child;
    log_ = log;
    // Has to be set before restyle, which picks the texts, the fade and the struck-out name font
    // from it.
    status_ = dailyLogStatus(log);
    if (!child.photoUrl().value_or(QString()).isEmpty())
        showPicture();
    if (avatar_) {
        avatar_->setAvatarUrl(child.photoUrl());
        avatar_->setInitials(child.initials());
    }
    restyle();
    if (sizeHint() != hint)
        updateGeometry();
}

// Gives the background first, then the border. The red tint is mixed 8% into the surface colour,
// so the background stays opaque and the dot's ring can use the same colour.
DailyLogChildTile::Card DailyLogChildTile::card() const
{
    // Ringed in the status colour when absent or complete; tinted red when absent.
    const auto colors = themeColors(this);
    switch (status_) {
    case DailyLogStatus::absent:
        return {lerpColor(colors.surface, daily_log_palette::red(), 0.08), daily_log_palette::red()};
    case DailyLogStatus::complete:
        return {colors.surface, daily_log_palette::green()};
    case DailyLogStatus::inProgress:
    case DailyLogStatus::notStarted:
        break;
    }
    return {colors.surface, colors.border};
}

QColor DailyLogChildTile::statusColor() const
{
    return dailyLogStatusColor(status_, themeColors(this).textHint);
}

// Struck out when absent. It starts from the widget's own font, so the family follows the style
// while size and weight are fixed.
QFont DailyLogChildTile::nameFont() const
{
    QFont name = font();
    name.setPixelSize(15);
    name.setWeight(QFont::Bold);
    name.setStrikeOut(status_ == DailyLogStatus::absent);
    return name;
}

QFont DailyLogChildTile::subtitleFont() const
{
    QFont subtitle = font();
    subtitle.setPixelSize(13);
    return subtitle;
}

QFont DailyLogChildTile::pillFont() const
{
    return platform::ui::StatusPill::pillFont(font());
}

void DailyLogChildTile::measure()
{
    // Remembered so that changeEvent can tell a real font change from an event that brings the
    // same font.
    measuredFont_ = font();
    const QString name = child_ ? child_->fullName() : QString();
    // The large box and the lack of a wrap flag give the name's full width on one line, which
    // parts may cut later.
    nameSize_ = QFontMetrics(nameFont()).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, name).size();
    subtitleHeight_ = QFontMetrics(subtitleFont()).height();
    pillSize_ = platform::ui::StatusPill::sizeFor(pillFont(), statusText_, true);
}

// With a name 100 wide, a badge and a pill 80 wide, the texts take 100 + 6 + 20 = 126 and the
// whole is 1 + 14 + 50 + 12 + 126 + 12 + 80 + 14 + 1 = 310. The subtitle adds nothing, so a long
// one does not widen the list.
QSize DailyLogChildTile::sizeHint() const
{
    // The name, its badge and the pill keep their whole width; the subtitle
    // is cut to what is left.
    int texts = nameSize_.width();
    if (showsAllergyBadge())
        texts += kNameGap + kBadge;
    const QMargins frame = contentsMargins();
    return {frame.left() + kPadding.left() + kAvatarBox + kGap + texts + kGap + pillSize_.width() + kPadding.right() +
                frame.right(),
            76};
}

// Works out each rectangle as if the layout ran left to right: avatar at the left, pill at the
// right, texts in between. Painting, tooltips and the avatar widget all take their places from
// here, so they agree.
DailyLogChildTile::Parts DailyLogChildTile::parts() const
{
    const QRect inner = contentsRect().marginsRemoved(kPadding);
    const QSize pill = pillSize_;
    Parts parts;
    parts.avatar = QRect(inner.left(), inner.top() + (inner.height() - kAvatarBox) / 2, kAvatarBox, kAvatarBox);
    // QRect::right() is the last pixel inside, left + width - 1, so 1 is added wherever the edge
    // itself is needed.
    parts.pill = QRect(inner.right() + 1 - pill.width(), inner.top() + (inner.height() - pill.height()) / 2,
                       pill.width(), pill.height());
    const int left = parts.avatar.right() + 1 + kGap;
    const int right = parts.pill.left() - kGap;
    const QSize nameSize = nameSize_;
    const int subtitleHeight = subtitleHeight_;
    // The name's row and the subtitle share the height evenly, unless the
    // badge holds the row to its own height.
    const int space = inner.height() - kLineGap;
    // At the usual height of 54, space is 52. Without a badge, a subtitle 16 high still gets (52 +
    // 1) / 2 = 26, and the name's row the other 26. With a badge and a name 18 high, the row is 20
    // and the subtitle gets 54 - 20 - 2 = 32.
    const int row = showsAllergyBadge() ? qMax(nameSize.height(), kBadge)
                                        : qMax(nameSize.height(), space - qMax(subtitleHeight, (space + 1) / 2));
    // The name's rectangle ends where the name does, so the badge follows the text directly; a
    // name too wide is limited to the room before the pill.
    parts.name = QRect(left, inner.top(), qMin(nameSize.width(), right - left), row);
    parts.badge = QRect(parts.name.right() + 1 + kNameGap, inner.top() + (row - kBadge) / 2, kBadge, kBadge);
    parts.subtitle = QRect(left, inner.top() + row + kLineGap, right - left, inner.height() - row - kLineGap);
    // In a right-to-left layout each rectangle is mirrored within the whole tile; otherwise
    // visualRect returns it unchanged.
    const auto mirrored = [this](const QRect &r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
    return {mirrored(parts.avatar), mirrored(parts.name), mirrored(parts.badge), mirrored(parts.subtitle),
            mirrored(parts.pill)};
}

// The offset is 50 - 12 - 4 = 34 and the size 16, so the dot ends exactly at the avatar box's
// right and bottom edges. It starts from the avatar's already mirrored place and must not be
// mirrored again.
QRect DailyLogChildTile::statusDotRect() const
{
    // Over the avatar's bottom right corner, either way round.
    return QRect(parts().avatar.topLeft() + QPoint(kAvatarBox - kDot - 4, kAvatarBox - kDot - 4),
                 QSize(kDot + 4, kDot + 4));
}

void DailyLogChildTile::placeAvatar()
{
    if (!avatar_)
        return;
    // The picture gets 48 of the box's 50 pixels; the dot reaches into the rest and is raised so
    // that it stays on top.
    avatar_->setGeometry(QRect(parts().avatar.topLeft(), QSize(kAvatarRadius * 2, kAvatarRadius * 2)));
    dot_->setGeometry(statusDotRect());
    dot_->raise();
}

// Renews what depends on the child, the status or the language. Without a child there is nothing
// to describe, so a tile not yet filled keeps its empty texts.
void DailyLogChildTile::restyle()
{
    if (!child_)
        return;
    const bool absent = status_ == DailyLogStatus::absent;
    if (avatar_) {
        // The dot asks for its colours when it paints, so it needs a repaint of its own once the
        // status has changed.
        dot_->update();
        // Faded when absent; an effect at full opacity would only cost a detour in every paint.
        if (absent && !avatar_->graphicsEffect()) {
            auto *fade = new QGraphicsOpacityEffect(avatar_);
            fade->setOpacity(0.4);
            avatar_->setGraphicsEffect(fade);
        } else if (!absent && avatar_->graphicsEffect()) {
            // Setting no effect also deletes the one installed before, so the fade needs no
            // pointer kept here.
            avatar_->setGraphicsEffect(nullptr);
        }
    }
    subtitleText_ = dailyLogSubtitle(this, *child_, log_);
    statusText_ = dailyLogStatusLabel(this, status_);
    // What a screen reader gets beside the name: the status, the subtitle and, if there is one,
    // the allergy, which the card itself shows only as an icon.
    QString description = statusText_ + QStringLiteral(", ") + subtitleText_;
    if (showsAllergyBadge())
        description += QStringLiteral(", ") + AppLocalizations::of(this)->text(QStringLiteral("allergy"));
    setAccessibleName(child_->fullName());
    setAccessibleDescription(description);
    // Comes after the texts, since the pill's size depends on statusText_, and before the repaint
    // that uses the sizes.
    measure();
    update();
}

void DailyLogChildTile::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (!child_)
        return;
    const Parts at = parts();
    const auto colors = themeColors(this);
    QPainter p(this);
    const Card looks = card();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(looks.border, 1));
    p.setBrush(looks.background);
    // Moving in by half a pixel puts the middle of the 1px border on pixel centres, so the line is
    // sharp and is not cut off at the tile's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    p.restore();
    if (!avatar_) {
        const QPoint box = at.avatar.topLeft();
        if (status_ == DailyLogStatus::absent) {
            // Faded as a whole, as the avatar widget's opacity effect fades it.
            const qreal ratio = devicePixelRatioF();
            // The image has the screen's real pixels: at a ratio of 2 it is 96 wide, while the
            // painter on it still works in 48 logical pixels.
            QImage face(QSize(kAvatarRadius * 2, kAvatarRadius * 2) * ratio, QImage::Format_ARGB32_Premultiplied);
            face.setDevicePixelRatio(ratio);
            face.fill(Qt::transparent);
            QPainter faded(&face);
            ZumbelAvatar::paintPlaceholder(faded, kAvatarRadius, child_->initials());
            // The painter has to finish with the image before it is drawn onto the tile.
            faded.end();
            p.save();
            p.setOpacity(0.4);
            p.drawImage(box, face);
            p.restore();
        } else {
            p.save();
            p.translate(box);
            ZumbelAvatar::paintPlaceholder(p, kAvatarRadius, child_->initials());
            p.restore();
        }
        // Painted after the face and at full opacity, so the status colour stays strong on a
        // faded, absent child.
        paintDot(p, QRectF(statusDotRect()), statusColor(), looks.background);
    }
    // Each text as a label would draw it: aligned by its own direction.
    const auto text = [&](const QRect &r, const QFont &font, const QColor &color, const QString &line) {
        // The direction comes from the text itself: an Arabic name is aligned right within its
        // rectangle even in a left-to-right layout.
        const Qt::LayoutDirection direction = line.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const int flags = int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) |
            (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
        p.setFont(font);
        p.setPen(color);
        p.drawText(r, flags, line);
    };
    const bool absent = status_ == DailyLogStatus::absent;
    text(at.name, nameFont(), absent ? colors.textSecondary : colors.textPrimary, child_->fullName());
    const QFont subtitle = subtitleFont();
    text(at.subtitle, subtitle, colors.textSecondary,
         platform::ui::repeatedTextElided(subtitle, subtitleText_, at.subtitle.width()));
    if (showsAllergyBadge()) {
        // A round red badge with a white warning sign.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(daily_log_palette::red().darker(115));
        p.drawEllipse(QRectF(at.badge));
        p.restore();
        // The icon is kept between paints and made again only when there is none yet or the pixel
        // ratio has changed, as when the window moves to another screen.
        if (allergyIcon_.devicePixelRatio() != devicePixelRatioF() || allergyIcon_.isNull())
            allergyIcon_ = KitIcons::pixmap(QStringLiteral("warning"), 13, Qt::white, devicePixelRatioF());
        style()->drawItemPixmap(&p, at.badge, Qt::AlignCenter, allergyIcon_);
    }
    platform::ui::StatusPill::paint(p, at.pill, pillFont(), statusText_, iconOf(status_), statusColor(),
                                    KitColors::of(this).dark);
}

bool DailyLogChildTile::event(QEvent *event)
{
    // The whole subtitle shows over it when it is cut.
    if (event->type() == QEvent::ToolTip && child_) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QRect subtitle = parts().subtitle;
        // The place comes from the same parts as the painting. Elsewhere on the tile, a tip still
        // open is hidden; either way the event counts as handled.
        if (subtitle.contains(help->pos()))
            platform::ui::showPlainToolTip(help->globalPos(), subtitleText_, this, subtitle);
        else
            QToolTip::hideText();
        return true;
    }
    return QFrame::event(event);
}

void DailyLogChildTile::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Painted parts find their places anew in each paint, but the avatar and dot widgets have to
    // be moved.
    placeAvatar();
}

void DailyLogChildTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the tile does not count, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void DailyLogChildTile::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    switch (event->type()) {
    case QEvent::LanguageChange:
        // A new language changes the subtitle, the pill and their widths, so the texts are fetched
        // and measured before the layout is told.
        restyle();
        updateGeometry();
        break;
    case QEvent::FontChange:
        // Styling sets the font again, mostly unchanged.
        if (font() != measuredFont_) {
            measure();
            updateGeometry();
        }
        update();
        break;
    // Both can move the avatar without a resize, for example to the other side in a right-to-left
    // layout, so resizeEvent alone would leave its widgets in the old place.
    case QEvent::LayoutDirectionChange:
    case QEvent::ContentsRectChange:
        updateGeometry();
        placeAvatar();
        update();
        break;
    default:
        break;
    }
}

} // namespace zumbel

#include "moc_daily_log_child_tile.cpp"
