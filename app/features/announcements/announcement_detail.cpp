/*
 * Builds the content of the announcement sheet once, from top to bottom, out of the constructor's
 * arguments. The widget stores none of them, so a changed announcement needs a new widget.
 * isCleared decides both whether the urgent banner appears and which of the two move buttons is
 * offered, while mayDelete adds the delete button. Buttons change no data themselves: a click
 * closes the sheet with an Action value for the opener to act on.
 */
#include "app/features/announcements/announcement_detail.h"

#include "app/core/widgets/sheet_scaffold.h"
#include "app/features/announcements/announcement_photos.h"
#include "app/features/announcements/announcement_tile.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_entry.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

namespace {

// Colours the urgent banner's icon and text and the delete button. actionButton() also compares
// against it to recognise the delete style.
const QColor kRose(0xE7, 0x9A, 0x9A);

// An icon beside a small text, one fact of the wrapping row.
QWidget *fact(QWidget *parent, const QString &name, const QString &icon, const QString &text,
              const platform::ui::KitColors &colors)
{
    // The name goes on the box, and the text label gets the same name with "Text" added, so
    // "announcementDetailTime" holds "announcementDetailTimeText". Style rules or lookups by
    // object name depend on both.
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *glyph = new platform::ui::TextLabel(box);
    // The pixmap is asked for at the screen's pixel ratio so that the small icon stays sharp on
    // high-density displays.
    glyph->setPixmap(KitIcons::pixmap(icon, 14, colors.textHint, box->devicePixelRatioF()));
    row->addWidget(glyph);
    auto *label = new platform::ui::TextLabel(text, box);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
    row->addWidget(label);
    return box;
}

} // namespace

QString AnnouncementDetail::shownTime(const Announcement &announcement)
{
    // An unsent announcement has no sent time, so the creation time stands in. The status pill is
    // what tells the two cases apart.
    const QDateTime when = announcement.sentAt().value_or(announcement.createdAt());
    // The locale is fixed, so month names stay English whatever language the app uses. The time is
    // printed in the time zone the value carries, without conversion. "HH" is the 24-hour clock
    // with a leading zero: five past nine in the evening reads 21:05.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(when, QStringLiteral("d MMMM yyyy · HH:mm"));
}

AnnouncementDetail::AnnouncementDetail(platform::state::ProviderContainer &container, Announcement announcement,
                                       bool isCleared, bool mayDelete, const AppLocalizations &texts, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("announcementDetail"));
    // The parent may be null, so this widget serves as the fallback source of the colours.
    const platform::ui::KitColors colors = platform::ui::KitColors::of(parent ? parent : this);
    SheetScaffold scaffold(
        this, {.title = SheetScaffoldOptions::Title::None, .margins = QMargins(24, 8, 24, 24), .spacing = 14});
    QWidget *content = scaffold.form();
    QVBoxLayout *column = scaffold.column();

    // Once the announcement is cleared the banner is left out, even if it is still marked urgent.
    if (announcement.urgent() && !isCleared) {
        auto *banner = new QFrame(content);
        banner->setObjectName(QStringLiteral("urgentNoticeBanner"));
        // The selector names the banner's id, so the tint and the rounded corners do not spread to
        // the icon and the label inside it.
        banner->setStyleSheet(QStringLiteral("QFrame#urgentNoticeBanner { background-color: %1; border-radius: 12px; }")
                                  .arg(colors.errorTint.name()));
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(14, 10, 14, 10);
        auto *glyph = new platform::ui::TextLabel(banner);
        glyph->setPixmap(KitIcons::pixmap(QStringLiteral("warning_amber"), 18, kRose, devicePixelRatioF()));
        row->addWidget(glyph);
        auto *label = new platform::ui::TextLabel(texts.text(QStringLiteral("announcementsUrgentNotice")), banner);
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; letter-spacing: 1px;").arg(kRose.name()));
        row->addWidget(label, 1);
        column->addWidget(banner);
    }

    auto *title = new platform::ui::TextLabel(announcement.title(), content);
    title->setObjectName(QStringLiteral("announcementDetailTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    column->addWidget(title);

    auto *facts = new QWidget(content);
    // The flow layout lets the facts wrap onto further lines on a narrow sheet, where a plain row
    // would force a minimum width.
    auto *flow = new platform::ui::FlowLayout(facts, 14, 8);
    flow->addWidget(fact(facts, QStringLiteral("announcementDetailTime"), QStringLiteral("schedule"),
                         shownTime(announcement), colors));
    // An announcement without a class id is addressed to the whole school; with one, it is
    // labelled as a class notice.
    const bool schoolWide = !announcement.classId().has_value();
    flow->addWidget(fact(
        facts, QStringLiteral("announcementDetailAudience"), QStringLiteral("campaign"),
        texts.text(schoolWide ? QStringLiteral("announcementsSchoolWide") : QStringLiteral("announcementsClassNotice")),
        colors));
    // A missing author drops the whole fact, so no icon is left standing without a text.
    if (announcement.authorName())
        flow->addWidget(fact(facts, QStringLiteral("announcementDetailAuthor"), QStringLiteral("person_outline"),
                             *announcement.authorName(), colors));
    // Created empty, then filled by the tile's own applyStatus(), so that list and detail word and
    // colour the status alike. The flag passed is whether a sent time exists.
    auto *status = new platform::ui::StatusPill(QString(), QColor(0x9D, 0xC4, 0x9C), facts);
    status->setObjectName(QStringLiteral("announcementDetailStatus"));
    AnnouncementTile::applyStatus(status, texts, announcement.sentAt().has_value());
    flow->addWidget(status);
    column->addWidget(facts);

    auto *line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    // The photo widget is created only when there are photos. It is also the only part that needs
    // the container.
    if (announcement.hasPhotos())
        column->addWidget(new AnnouncementPhotos(container, announcement.photoIds(), content));

    auto *body = new platform::ui::TextLabel(announcement.body(), content);
    body->setObjectName(QStringLiteral("announcementDetailBody"));
    body->setWordWrap(true);
    // Lets the reader select and copy the text with the mouse; a label does not allow that by
    // default.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setStyleSheet(QStringLiteral("font-size: 15px; line-height: 150%;"));
    column->addWidget(body);
    column->addSpacing(8);

    const QColor neutral = colors.textPrimary;
    // Exactly one of the two move buttons is built, so the sheet can never offer both directions
    // at once.
    if (!isCleared)
        column->addWidget(actionButton(QStringLiteral("markAsReadButton"), QStringLiteral("check"),
                                       texts.text(QStringLiteral("announcementsMarkAsRead")), Action::MarkAsRead,
                                       neutral));
    else
        column->addWidget(actionButton(QStringLiteral("moveBackButton"), QStringLiteral("undo"),
                                       texts.text(QStringLiteral("announcementsMoveBack")), Action::MoveBackToActive,
                                       neutral));
    // Deleting does not depend on isCleared, so it can appear beside either move button. The rose
    // colour passed here is what turns on the special style in actionButton().
    if (mayDelete)
        column->addWidget(actionButton(QStringLiteral("deleteAnnouncementButton"), QStringLiteral("delete_outline"),
                                       texts.text(QStringLiteral("announcementsDelete")), Action::Delete, kRose));
}

QPushButton *AnnouncementDetail::actionButton(const QString &name, const QString &icon, const QString &text,
                                              Action action, const QColor &color)
{
    // The button starts without text and gets it through setButtonText(), because Qt reads an
    // ampersand in plain button text as a shortcut mark.
    auto *button = new QPushButton(KitIcons::icon(icon, 18, color), QString(), this);
    platform::ui::setButtonText(button, text);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("outlined"));
    button->setCursor(Qt::PointingHandCursor);
    // The colour doubles as the switch: only a button given exactly kRose gets its own text and
    // border colour, and the others keep the "outlined" look. A single arg() call fills both
    // places marked %1.
    if (color == kRose)
        button->setStyleSheet(QStringLiteral("color: %1; border-color: %1;").arg(color.name()));
    // The action is captured by value, as the parameter is gone by the time of the click. The
    // connection ends with this widget, so the captured pointer is not used after its deletion.
    connect(button, &QPushButton::clicked, this, [this, action] { SheetScaffold::closeWith(this, action); });
    return button;
}

} // namespace zumbel

#include "moc_announcement_detail.cpp"
