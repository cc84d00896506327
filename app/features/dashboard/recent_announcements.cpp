/*
 * Shows a short list of announcements below a heading and a button that goes to the full list. The
 * heading and button are built once in the constructor, while render() empties and refills only
 * the rows layout. The watcher calls render() again when something it watches changes, and the
 * outcome is one of four: nothing on error, placeholders while no value is there, a framed note
 * for an empty list, or up to three rows. Each row paints its own card background and leaves its
 * texts to child labels.
 */
#include "app/features/dashboard/recent_announcements.h"

#include "app/core/router/router_providers.h"
#include "app/features/announcements/announcement_providers.h"
#include "app/features/dashboard/stat_card.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/elided_text_label.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

namespace {

// Colours both the icon and the card border of an urgent row.
const QColor kUrgent(0xE7, 0x9A, 0x9A);

QLabel *iconSquare(const QString &icon, const QColor &fill, const QColor &color, QWidget *parent)
{
    auto *square = new platform::ui::TextLabel(parent);
    square->setFixedSize(40, 40);
    square->setAlignment(Qt::AlignCenter);
    // HexArgb writes the colour as #AARRGGBB, a form that style sheets accept, so a translucent
    // fill keeps its alpha.
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(fill.name(QColor::HexArgb)));
    // Rendered at the parent's device pixel ratio, so that the 20 px icon stays sharp on dense
    // screens.
    square->setPixmap(platform::ui::KitIcons::pixmap(icon, 20, color, parent->devicePixelRatioF()));
    return square;
}

// Stands in for a row while the list loads; the half-transparent grey shows on light and dark
// backgrounds alike.
QWidget *placeholder(QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setFixedHeight(72);
    box->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.18); border-radius: 14px;"));
    return box;
}

} // namespace

AnnouncementRow::AnnouncementRow(const Announcement &announcement, const AppLocalizations &texts, QWidget *parent)
    : QFrame(parent), urgent_(announcement.urgent())
{
    setObjectName(QStringLiteral("dashboardAnnouncementRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(
        urgent_ ? iconSquare(QStringLiteral("priority_high"), QColor(0xFF, 0xEB, 0xEB), kUrgent, this)
                : iconSquare(QStringLiteral("campaign"), QColor(0xFF, 0xF6, 0xD6), QColor(0xE0, 0xA8, 0x20), this));
    auto *lines = new QVBoxLayout();
    lines->setSpacing(2);
    auto *title = new platform::ui::ElidedTextLabel(this);
    title->setObjectName(QStringLiteral("dashboardAnnouncementTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    title->setMinimumWidth(0);
    // With the Ignored policy and no minimum width, a long title is cut to the space left instead
    // of widening the row and the page.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setFullText(announcement.title(), 480);
    auto *date = new platform::ui::TextLabel(
        texts.locale().toString(announcement.createdAt(), QStringLiteral("d MMM, HH:mm")), this);
    date->setObjectName(QStringLiteral("dashboardAnnouncementDate"));
    date->setProperty("textRole", QStringLiteral("bodySmall"));
    lines->addWidget(title);
    lines->addWidget(date);
    row->addLayout(lines, 1);
    row->addWidget(new ThemedMark(QStringLiteral("chevron_right"), 20, ThemedMark::Tone::Hint, this));
}

// Does not call QFrame's own painting, so the card is the only background and border drawn.
void AnnouncementRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintDashboardCard(p, this, rect(), urgent_ ? std::optional<QColor>(kUrgent) : std::nullopt);
}

// The container must outlive this widget: the button's handler refers to it and reads the router
// on each click.
RecentAnnouncements::RecentAnnouncements(platform::state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("recentAnnouncements"));
    const auto texts = watcher_->watch(appLocalizationsProvider);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *headingRow = new QHBoxLayout();
    auto *heading = new platform::ui::TextLabel(texts->text(QStringLiteral("dashboardRecentNotices")), this);
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    headingRow->addWidget(heading, 1);
    auto *seeAll = new QPushButton(this);
    platform::ui::setButtonText(seeAll, texts->text(QStringLiteral("dashboardSeeAll")));
    seeAll->setObjectName(QStringLiteral("dashboardSeeAll"));
    seeAll->setProperty("variant", QStringLiteral("text"));
    seeAll->setCursor(Qt::PointingHandCursor);
    headingRow->addWidget(seeAll);
    column->addLayout(headingRow);
    rows_ = new QVBoxLayout();
    rows_->setSpacing(10);
    column->addLayout(rows_);
    connect(seeAll, &QPushButton::clicked, this,
            [&container] { container.read(routerProvider)->go(QStringLiteral("/announcements")); });
    // Has to come after rows_ is created, since render() empties and fills that layout.
    render();
}

void RecentAnnouncements::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto list = watcher_->watch(announcementsNotifierProvider);
    // takeAt() hands the item over, and deleting a layout item does not delete its widget, so both
    // are deleted here. Without the first delete, old rows would stay visible as children of this
    // widget.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Tested before the value, so an error leaves the rows empty even if the state also carries a
    // value.
    if (list.hasError())
        return;
    if (!list.hasValue()) {
        rows_->addWidget(placeholder(this));
        rows_->addWidget(placeholder(this));
        return;
    }
    const QList<Announcement> &announcements = list.value();
    if (announcements.isEmpty()) {
        auto *empty = new QFrame(this);
        empty->setObjectName(QStringLiteral("dashboardNoAnnouncements"));
        auto *box = new QVBoxLayout(empty);
        box->setContentsMargins(16, 20, 16, 20);
        auto *icon = new ThemedMark(QStringLiteral("campaign"), 32, ThemedMark::Tone::Hint, empty);
        auto *label = new platform::ui::TextLabel(texts->text(QStringLiteral("dashboardNoAnnouncements")), empty);
        label->setAlignment(Qt::AlignCenter);
        label->setProperty("textRole", QStringLiteral("bodyMedium"));
        box->addWidget(icon, 0, Qt::AlignHCenter);
        box->addWidget(label);
        // The selector limits the border to this frame. A bare rule would also reach the label
        // inside, and renaming the object would lose the border.
        empty->setStyleSheet(QStringLiteral("#dashboardNoAnnouncements { border: 1px solid rgba(128,128,128,0.3); "
                                            "border-radius: 14px; }"));
        rows_->addWidget(empty);
        return;
    }
    // Takes the first entries in the order the provider gives them, without sorting; a list of two
    // gives two rows.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, announcements.size()); ++i)
        rows_->addWidget(new AnnouncementRow(announcements.at(i), *texts, this));
}

} // namespace zumbel

#include "moc_recent_announcements.cpp"
