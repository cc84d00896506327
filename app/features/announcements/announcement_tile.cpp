/*
 * Draws one announcement as a card and reports a tap on it. The constructor creates the widgets
 * that this announcement needs, and apply then fills in texts, icons and colours, so apply has to
 * run before the tile looks finished and again after a change of language or theme. The body text
 * is cut to two lines by measuring it against the label's current width, which is why resizeEvent
 * repeats that step. A press and a release inside the tile together make the tapped signal.
 */
#include "app/features/announcements/announcement_tile.h"

#include "app/features/announcements/tile_photo_preview.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;
using platform::ui::StatusPill;
using platform::ui::withOpacity;

namespace {

const QColor kRose(0xE7, 0x9A, 0x9A);
const QColor kPeach(0xE8, 0xB8, 0x9A);
const QColor kGreen(0x9D, 0xC4, 0x9C);
const QColor kYellow(0xF5, 0xC4, 0x30);

QLabel *iconLabel(QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setFixedSize(14, 14);
    return label;
}

QLabel *smallText(QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setProperty("textRole", QStringLiteral("bodySmall"));
    return label;
}

// The text in at most two lines of width, the second cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    // Lays out just the first line, to learn where it breaks. For "Picnic on Friday at noon" with
    // room for "Picnic on Friday", the line takes 17 characters including the space, so the second
    // line starts at "at noon".
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    const int rest = first.textStart() + first.textLength();
    layout.endLayout();
    // The first line took the whole text, so nothing has to be broken or cut.
    if (rest >= text.size())
        return text;
    const QFontMetrics metrics(font);
    // The explicit line break puts the second line exactly where the layout ended the first. The
    // trim drops the space left at the end of the first line, and elidedText shortens the
    // remainder only when it is wider than width.
    return text.left(rest).trimmed() + QLatin1Char('\n') + metrics.elidedText(text.mid(rest), Qt::ElideRight, width);
}

} // namespace

// Whether the tile is cleared is fixed here, since it decides which widgets exist and whether the
// tile is dimmed. An announcement that changes section therefore needs a new tile.
AnnouncementTile::AnnouncementTile(platform::state::ProviderContainer &container, Announcement announcement,
                                   bool cleared, QWidget *parent)
    : QFrame(parent), announcement_(std::move(announcement)), cleared_(cleared)
{
    setObjectName(QStringLiteral("announcementTile"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);

    badge_ = new platform::ui::TextLabel(this);
    badge_->setObjectName(QStringLiteral("announcementBadge"));
    badge_->setFixedSize(40, 40);
    badge_->setAlignment(Qt::AlignCenter);
    row->addWidget(badge_, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout();
    column->setSpacing(6);
    row->addLayout(column, 1);

    auto *top = new QHBoxLayout();
    urgent_ = new StatusPill(QString(), kRose, this);
    urgent_->setObjectName(QStringLiteral("announcementUrgentBadge"));
    top->addWidget(urgent_);
    top->addStretch();
    age_ = smallText(this);
    age_->setObjectName(QStringLiteral("announcementAge"));
    top->addWidget(age_);
    column->addLayout(top);

    title_ = new platform::ui::TextLabel(announcement_.title(), this);
    title_->setObjectName(QStringLiteral("announcementTitle"));
    title_->setWordWrap(true);
    column->addWidget(title_);

    body_ = new platform::ui::TextLabel(this);
    body_->setObjectName(QStringLiteral("announcementBody"));
    body_->setProperty("textRole", QStringLiteral("bodyMedium"));
    column->addWidget(body_);

    // preview_, photoIcon_ and photoCount_ stay null without photos, so code that uses them has to
    // check first.
    if (announcement_.hasPhotos()) {
        preview_ = new TilePhotoPreview(container, announcement_.photoIds(), this);
        column->addWidget(preview_);
    }

    auto *footer = new QHBoxLayout();
    footer->setSpacing(4);
    audienceIcon_ = iconLabel(this);
    footer->addWidget(audienceIcon_);
    audience_ = smallText(this);
    audience_->setObjectName(QStringLiteral("announcementAudience"));
    footer->addWidget(audience_);
    if (announcement_.hasPhotos()) {
        footer->addSpacing(10);
        photoIcon_ = iconLabel(this);
        footer->addWidget(photoIcon_);
        photoCount_ = smallText(this);
        photoCount_->setObjectName(QStringLiteral("announcementPhotoCount"));
        // Counts the ids of the announcement, not the thumbnails that loaded, so the number is
        // known at once and does not depend on the network.
        photoCount_->setText(QString::number(announcement_.photoIds().size()));
        footer->addWidget(photoCount_);
    }
    footer->addSpacing(10);
    status_ = new StatusPill(QString(), kGreen, this);
    status_->setObjectName(QStringLiteral("announcementStatus"));
    footer->addWidget(status_);
    footer->addStretch();
    if (cleared_) {
        check_ = new platform::ui::TextLabel(this);
        check_->setObjectName(QStringLiteral("announcementClearedMark"));
        footer->addWidget(check_);
    }
    column->addLayout(footer);

    if (cleared_) {
        // The effect applies to the tile with its children, so badge, texts and thumbnails fade
        // together. The tile owns the effect and deletes it.
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.55);
        setGraphicsEffect(dim);
    }
}

// Sets text and colour anew from the stored announcement, so it can be called any number of times.
// The caller passes now, which lets a whole list measure its ages against one moment.
void AnnouncementTile::apply(const AppLocalizations &texts, const QDateTime &now)
{
    const platform::ui::KitColors colors = platform::ui::KitColors::of(this);
    const platform::ui::KitColors kit = platform::ui::KitColors::of(this);
    const bool urgent = announcement_.urgent() && !cleared_;

    // Cleared is tested first, so a past tile gets the grey of the border colour even if its
    // announcement was urgent; its icon is then the campaign one, because urgent is already false.
    const QColor badgeColor = cleared_ ? colors.border : urgent ? kRose : kPeach;
    const QString badgeIcon = urgent ? QStringLiteral("warning_amber") : QStringLiteral("campaign");
    // The device pixel ratio keeps the icon sharp on high-density screens.
    badge_->setPixmap(KitIcons::pixmap(badgeIcon, 22, badgeColor, devicePixelRatioF()));
    badge_->setProperty("icon", badgeIcon);
    // HexArgb writes the alpha into the colour name; the plain name() used for the opaque colours
    // below would drop it and paint a solid square.
    badge_->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 12px;")
                              .arg(withOpacity(badgeColor, 0.12).name(QColor::HexArgb)));

    urgent_->setVisible(urgent);
    urgent_->setText(texts.text(QStringLiteral("announcementsUrgent")));
    age_->setText(timeAgo(texts, announcement_.createdAt(), now));
    age_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textHint.name()));

    title_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: %1; color: %2;")
                              .arg(cleared_ ? 600 : 700)
                              .arg(colors.textPrimary.name()));
    elideBody();
    body_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));

    // An announcement without a class id is meant for the whole school, which picks both the icon
    // and the text.
    const bool schoolWide = !announcement_.classId().has_value();
    audienceIcon_->setPixmap(KitIcons::pixmap(schoolWide ? QStringLiteral("school") : QStringLiteral("class"), 14,
                                              colors.textHint, devicePixelRatioF()));
    audience_->setText(texts.text(schoolWide ? QStringLiteral("announcementsSchoolWide")
                                             : QStringLiteral("announcementsClassNotice")));
    audience_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textHint.name()));
    // One check is enough for both pointers, because the constructor creates the photo icon and
    // the count together.
    if (photoIcon_) {
        photoIcon_->setPixmap(KitIcons::pixmap(QStringLiteral("photo"), 14, colors.textHint, devicePixelRatioF()));
        photoCount_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textHint.name()));
    }
    applyStatus(status_, texts, announcement_.sentAt().has_value());
    if (check_)
        check_->setPixmap(KitIcons::pixmap(QStringLiteral("check_circle"), 18, kGreen, devicePixelRatioF()));

    // The selector names the tile's object name, so border and background do not spread to the
    // labels and pills inside, which are frames or widgets of their own.
    setStyleSheet(QStringLiteral("QFrame#announcementTile { background-color: %1; border: 1px solid %2; "
                                 "border-radius: 16px; }")
                      .arg(kit.card.name(), colors.border.name()));
}

void AnnouncementTile::elideBody()
{
    // simplified() turns line breaks and runs of spaces into single spaces, so the one break left
    // is the one twoLines adds. Before the first layout the label's width says little, hence the
    // floor of 80 pixels; the next resize measures again.
    body_->setText(twoLines(announcement_.body().simplified(), body_->font(), qMax(80, body_->width())));
}

void AnnouncementTile::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The break and the ellipsis depend on the width, so the text is cut again from the full body,
    // not from the shortened label text.
    elideBody();
}

QString AnnouncementTile::timeAgo(const AppLocalizations &texts, const QDateTime &createdAt, const QDateTime &now)
{
    // Each step divides whole numbers and drops the remainder: 5520 minutes are 92 hours and so 3
    // days, though 20 hours are left over. Exactly 60 minutes already reads as 1 hour, 24 hours as
    // 1 day, and from 7 days on the date is shown.
    const qint64 minutes = createdAt.secsTo(now) / 60;
    if (minutes < 60)
        return texts.format(QStringLiteral("announcementsMinutesAgo"), {{"count", QString::number(minutes)}});
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return texts.format(QStringLiteral("announcementsHoursAgo"), {{"count", QString::number(hours)}});
    const qint64 days = hours / 24;
    if (days < 7)
        return texts.format(QStringLiteral("announcementsDaysAgo"), {{"count", QString::number(days)}});
    // The default formatting locale: English month names in both languages.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(createdAt.date(), QStringLiteral("d MMM"));
}

void AnnouncementTile::applyStatus(StatusPill *chip, const AppLocalizations &texts, bool sent)
{
    chip->setText(texts.text(sent ? QStringLiteral("announcementsSent") : QStringLiteral("announcementsScheduled")));
    chip->setColor(sent ? kGreen : kYellow);
}

void AnnouncementTile::mousePressEvent(QMouseEvent *event)
{
    // A press with another button resets the flag, so a left press before it no longer counts.
    pressed_ = event->button() == Qt::LeftButton;
    // Accepting the press makes this tile the receiver of the matching release and keeps the press
    // from going on to the parent.
    event->accept();
}

void AnnouncementTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared on any release, before the checks, so one press can give one tap at
    // most. Dragging off the tile before letting go cancels the tap.
    const bool wasPressed = std::exchange(pressed_, false);
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

} // namespace zumbel

#include "moc_announcement_tile.cpp"
