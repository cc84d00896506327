/*
 * Shows one photo of the gallery and turns mouse input into a tap or a long press. The constructor
 * starts load(), which waits for a signed link and passes it to the image view; until then
 * paintEvent() fills the tile with a plain colour. The row can be replaced later through setRow(),
 * which renews the badge but not the image. A single-shot timer started on press separates the two
 * gestures.
 */
#include "app/features/photos/photo_tile.h"

#include "app/data/repositories/photo_repository.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/network_image_view.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"

#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace zumbel {

namespace {
constexpr int kRadius = 12;
constexpr int kLongPressMs = 500;
} // namespace

PhotoTile::PhotoTile(QJsonObject row, std::shared_ptr<PhotoRepository> repository, QWidget *parent)
    : QWidget(parent), row_(std::move(row)), repository_(std::move(repository))
{
    setObjectName(QStringLiteral("photoTile_") + photoId());
    setCursor(Qt::PointingHandCursor);
    image_ = new platform::ui::NetworkImageView(this);
    image_->setCornerRadius(kRadius);
    image_->setBrokenMarkVisible(false);
    // The child widgets let mouse events through, so presses on the picture, spinner or badge
    // reach the tile's own handlers.
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
    image_->hide();
    spinner_ = new platform::ui::Spinner(this, 18, 2);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_ = new QLabel(this);
    badge_->setTextFormat(Qt::RichText);
    badge_->setObjectName(QStringLiteral("photoTagBadge"));
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.6); color: white; border-radius: 8px;"
                                         " padding: 2px 6px; font-size: 11px; font-weight: 600;"));
    placeBadge();
    pressTimer_.setSingleShot(true);
    pressTimer_.setInterval(kLongPressMs);
    connect(&pressTimer_, &QTimer::timeout, this, [this] {
        // Noted even when no action is set, so that letting go after a long hold does not count as
        // a tap.
        longPressed_ = true;
        if (longPress_)
            longPress_();
    });
    load();
}

QString PhotoTile::photoId() const
{
    return row_.value(QStringLiteral("id")).toString();
}

// Does not call load() again: link and picture stay those of the first row, so the new row should
// be for the same photo.
void PhotoTile::setRow(QJsonObject row)
{
    row_ = std::move(row);
    placeBadge();
    update();
}

int PhotoTile::tagCount() const
{
    return int(row_.value(QStringLiteral("photo_child_tags")).toArray().size());
}

QCoro::Task<void> PhotoTile::load()
{
    const QJsonValue key = row_.value(QStringLiteral("r2_key"));
    if (!key.isString())
        co_return;
    // The tile can be deleted while the link is being fetched. The guarded pointer is tested
    // before any member is touched after the wait.
    QPointer<PhotoTile> self(this);
    auto asking = repository_->getSignedUrl(key.toString());
    const std::optional<QString> url = co_await std::move(asking);
    if (!self)
        co_return;
    url_ = url;
    if (url_) {
        image_->setPlaceholderColor(platform::ui::KitColors::of(this).inputFill);
        image_->setUrl(QUrl(*url_));
        image_->show();
        spinner_->hide();
    }
    update();
}

// The size depends on the text and the position on the size, so the order is text, adjustSize(),
// move. A badge 20 high in a tile of 96 is put at y = 70, six pixels above the bottom edge.
void PhotoTile::placeBadge()
{
    const int count = tagCount();
    badge_->setVisible(count > 0);
    badge_->setText(QStringLiteral("<span style='font-family:\"%1\"; font-size:12px'>child_care</span> %2")
                        .arg(platform::ui::KitIcons::family())
                        .arg(count));
    badge_->adjustSize();
    badge_->move(6, height() - badge_->height() - 6);
    badge_->raise();
}

void PhotoTile::resizeEvent(QResizeEvent *)
{
    image_->setGeometry(rect());
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    placeBadge();
}

void PhotoTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Once there is a link, the image view covers the tile and uses the same colour as its
    // placeholder.
    if (!url_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(shape, platform::ui::KitColors::of(this).inputFill);
    }
}

void PhotoTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    longPressed_ = false;
    pressTimer_.start();
}

void PhotoTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // An inactive timer means that the time has run out or that no press began here. Releasing
    // after 300 ms finds it still running and can be a tap; after 500 ms it has fired.
    const bool wasLong = longPressed_ || !pressTimer_.isActive();
    pressTimer_.stop();
    // Moving off the tile before release cancels the tap, and a tile without a link does not
    // react.
    if (!wasLong && rect().contains(event->position().toPoint()) && url_)
        emit tapped();
}

} // namespace zumbel

#include "moc_photo_tile.cpp"
