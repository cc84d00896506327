/*
 * Shows small photos for an announcement, filling in as their links resolve. The constructor
 * reserves the height and starts loadUrls, which resolves the ids one after another and hands each
 * link to addLink. redraw then settles the "+N" box and whether the widget shows at all, and
 * restyle colours what is there.
 */
#include "app/features/announcements/tile_photo_preview.h"

#include "app/features/announcements/announcement_photo_link.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/photos/photo_providers.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/network_image_view.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace zumbel {

using platform::ui::NetworkImageView;

TilePhotoPreview::TilePhotoPreview(platform::state::ProviderContainer &container, QStringList photoIds, QWidget *parent)
    : QWidget(parent), photoIds_(std::move(photoIds)), photos_(container.read(photoRepositoryProvider))
{
    setObjectName(QStringLiteral("tilePhotoPreview"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(6);
    row_->addStretch();
    // The tile keeps its height while the links load.
    setFixedHeight(kSize);
    // Comes last because the task runs at once up to its first wait and needs the row; with no ids
    // it even finishes here.
    loadUrls(container.read(backendClientProvider));
}

QCoro::Task<void> TilePhotoPreview::loadUrls(platform::backend::BackendClient *client)
{
    // The widget may be destroyed during a wait, so after each one it is reached only through this
    // pointer; the ids and the repository are local copies for the same reason.
    QPointer<TilePhotoPreview> self(this);
    // Only the first four ids are tried; one that does not resolve is not replaced by the fifth.
    const QStringList ids = photoIds_.mid(0, kShown);
    auto photos = photos_;
    for (const QString &id : ids) {
        auto resolving = resolveAnnouncementPhoto(client, photos, id);
        const std::optional<QString> link = co_await std::move(resolving);
        if (link && self)
            self->addLink(*link);
    }
    if (!self)
        co_return;
    self->loaded_ = true;
    self->redraw();
}

void TilePhotoPreview::addLink(const QString &link)
{
    links_ << link;
    auto *image = new NetworkImageView(this);
    image->setObjectName(QStringLiteral("tilePhoto"));
    image->setFixedSize(kSize, kSize);
    image->setCornerRadius(10);
    image->setUrl(QUrl(link));
    // The new image goes after the earlier ones but before the "+N" box and the stretch.
    row_->insertWidget(int(links_.size()) - 1, image);
    redraw();
}

void TilePhotoPreview::redraw()
{
    // Counted from the ids, not the links: six ids give "+2" even if one of the first four did not
    // resolve. The box waits for the first image and is made once.
    const int beyond = int(photoIds_.size()) - kShown;
    if (!links_.isEmpty() && beyond > 0 && !more_) {
        more_ = new platform::ui::TextLabel(QStringLiteral("+%1").arg(beyond), this);
        more_->setObjectName(QStringLiteral("tilePhotoMore"));
        more_->setFixedSize(kSize, kSize);
        more_->setAlignment(Qt::AlignCenter);
        row_->insertWidget(row_->count() - 1, more_);
    }
    // Loaded without a single link: nothing at all.
    setVisible(!(loaded_ && links_.isEmpty()));
    // Gives back the height the constructor reserved.
    if (loaded_ && links_.isEmpty())
        setFixedHeight(0);
    restyle();
}

void TilePhotoPreview::restyle()
{
    const platform::ui::KitColors colors = platform::ui::KitColors::of(this);
    for (auto *image : findChildren<NetworkImageView *>())
        image->setPlaceholderColor(colors.inputFill);
    if (more_)
        more_->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 10px; font-weight: 700; color: %2;")
                                 .arg(colors.inputFill.name(), colors.textSecondary.name()));
}

void TilePhotoPreview::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // restyle sets colours on the children only, so it does not set off another change event here.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        restyle();
}

} // namespace zumbel

#include "moc_tile_photo_preview.cpp"
