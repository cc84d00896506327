/*
 * Fills a row of thumbnails one by one as photo ids turn into signed links. The constructor builds
 * a spinner area and an empty scrolling strip, then starts loadUrls, which resolves the ids in
 * turn and hands each link it gets to addLink. The links_ list is the shared state: its size gives
 * the next image's position, and together with loading_ it decides in redraw whether the spinner,
 * the strip or nothing shows. Clicking an image passes its link to showFullScreen, which opens it
 * in a dialog over the window.
 */
#include "app/features/announcements/announcement_photos.h"

#include "app/features/announcements/announcement_photo_link.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/photos/photo_providers.h"
#include "platform/ui/click_filter.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/network_image_view.h"
#include "platform/ui/spinner.h"
#include "platform/ui/window_host.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::NetworkImageView;

AnnouncementPhotos::AnnouncementPhotos(platform::state::ProviderContainer &container, QStringList photoIds,
                                       QWidget *parent)
    : QWidget(parent), photoIds_(std::move(photoIds)), photos_(container.read(photoRepositoryProvider))
{
    setObjectName(QStringLiteral("announcementPhotos"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    waiting_ = new QWidget(this);
    waiting_->setFixedHeight(120);
    auto *waitingLayout = new QVBoxLayout(waiting_);
    auto *spinner = new platform::ui::Spinner(waiting_);
    spinner->setFixedSize(24, 24);
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    column->addWidget(waiting_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFixedHeight(kSize + 12);
    auto *strip = new QWidget(scroll_);
    row_ = new QHBoxLayout(strip);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(10);
    // This stretch stays the last item of the row; images go in before it, so a few of them gather
    // at the left.
    row_->addStretch();
    scroll_->setWidget(strip);
    column->addWidget(scroll_);
    scroll_->hide();

    // Comes last because the coroutine runs at once up to its first suspension and may call
    // redraw, which needs the widgets above. Without ids it finishes here and hides the widget.
    loadUrls(container.read(backendClientProvider));
}

QCoro::Task<void> AnnouncementPhotos::loadUrls(platform::backend::BackendClient *client)
{
    // The widget can be deleted while a link is awaited, so members are reached through self after
    // that, and the ids and repository are held in locals.
    QPointer<AnnouncementPhotos> self(this);
    const QStringList ids = photoIds_;
    auto photos = photos_;
    for (const QString &id : ids) {
        auto resolving = resolveAnnouncementPhoto(client, photos, id);
        const std::optional<QString> link = co_await std::move(resolving);
        if (link && self)
            self->addLink(id, *link);
    }
    if (!self)
        co_return;
    self->loading_ = false;
    self->redraw();
}

void AnnouncementPhotos::addLink(const QString &id, const QString &link)
{
    // One entry per id, as a map keyed by id keeps it.
    for (auto &entry : links_)
        if (entry.first == id) {
            entry.second = link;
            redraw();
            return;
        }
    links_.append({id, link});
    auto *image = new NetworkImageView(scroll_->widget());
    image->setObjectName(QStringLiteral("announcementPhoto"));
    image->setFixedSize(kSize, kSize);
    image->setCornerRadius(14);
    image->setCursor(Qt::PointingHandCursor);
    image->setPlaceholderColor(platform::ui::KitColors::of(this).inputFill);
    image->setUrl(QUrl(link));
    platform::ui::ClickFilter::install(image, [this, link] { showFullScreen(link); });
    // links_ already holds the new entry: for the third photo its size is 3, so the image goes in
    // at index 2, just before the stretch.
    row_->insertWidget(int(links_.size()) - 1, image);
    redraw();
}

void AnnouncementPhotos::redraw()
{
    waiting_->setVisible(loading_ && links_.isEmpty());
    scroll_->setVisible(!links_.isEmpty());
    // Once loading ends without a link the whole widget hides, so it takes no room in its parent's
    // layout.
    setVisible(loading_ || !links_.isEmpty());
}

// The image is a square fitted to the host's shorter side: a host of 800 by 600 gives 568, and one
// of 200 by 120 gives 100, the lower limit, instead of 88.
void AnnouncementPhotos::showFullScreen(const QString &link)
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        return;
    auto *image = new NetworkImageView();
    image->setObjectName(QStringLiteral("fullScreenPhoto"));
    image->setCornerRadius(16);
    image->setUrl(QUrl(link));
    // 16 pixels of margin on every side.
    const int side = qMax(100, qMin(host->width(), host->height()) - 32);
    image->setFixedSize(side, side);
    auto *dialog = new platform::ui::ModalDialog(host);
    dialog->titleLabel()->hide();
    dialog->panel()->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    dialog->bodyLayout()->addWidget(image);
    platform::ui::ClickFilter::install(image, [dialog] { dialog->dismiss(); });
    dialog->open();
}

} // namespace zumbel

#include "moc_announcement_photos.cpp"
