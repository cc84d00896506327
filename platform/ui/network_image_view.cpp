/*
 * Loads one picture at a time over a shared network manager and paints it cropped to the widget's
 * shape. setUrl() drops the request in progress, starts a new one and moves to Loading; finished()
 * decodes the answer and ends in Loaded or Broken. reply_ is the one request that counts, and
 * setState() is the one place that changes the state, repaints and signals. url_ and image_ are
 * set before it, so a slot on stateChanged reads matching values.
 */
#include "platform/ui/network_image_view.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace zumbel::platform::ui {

namespace {
QString &cacheDirectory()
{
    static QString dir;
    return dir;
}
} // namespace

void NetworkImageView::setCacheDirectory(const QString &path)
{
    cacheDirectory() = path;
}

QNetworkAccessManager *NetworkImageView::network()
{
    // The manager belongs to qApp. The QPointer turns null when that goes, so a later application
    // object gets a new manager.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(qApp);
        auto *cache = new QNetworkDiskCache(manager);
        // Read only when the manager is created, so a folder set later has no effect on it.
        QString dir = cacheDirectory();
        if (dir.isEmpty())
            dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
        cache->setCacheDirectory(dir);
        cache->setMaximumCacheSize(200LL * 1024 * 1024);
        manager->setCache(cache);
    }
    return manager;
}

NetworkImageView::NetworkImageView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("networkImage"));
}

NetworkImageView::~NetworkImageView()
{
    if (reply_) {
        // abort() emits the finished signal at once. Still connected, that would run finished(),
        // which clears reply_, and the line after abort() would call through null. setUrl() keeps
        // the same order.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void NetworkImageView::setUrl(const QUrl &url)
{
    // The same address is loaded again only after a failure, which makes a repeated call a retry.
    if (url == url_ && state_ != State::Broken)
        return;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    url_ = url;
    image_ = QImage();
    if (url_.isEmpty()) {
        setState(State::Empty);
        return;
    }
    QNetworkRequest request(url_);
    // Served from the disk cache when it holds the picture, as the address names it.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    reply_ = network()->get(request);
    QNetworkReply *reply = reply_;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    setState(State::Loading);
}

void NetworkImageView::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    // An answer to a request that has been replaced must not overwrite the newer one.
    if (reply != reply_)
        return;
    reply_ = nullptr;
    QImage image;
    if (reply->error() == QNetworkReply::NoError) {
        // Phone photos stored sideways with an orientation tag are shown upright.
        QBuffer buffer;
        buffer.setData(reply->readAll());
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        image = reader.read();
    }
    // Network errors and bytes that do not decode both leave a null image, and so both end as
    // Broken.
    if (image.isNull()) {
        setState(State::Broken);
        return;
    }
    image_ = image;
    setState(State::Loaded);
}

void NetworkImageView::setState(State state)
{
    state_ = state;
    update();
    emit stateChanged(state);
}

void NetworkImageView::setShape(Shape shape)
{
    shape_ = shape;
    update();
}

void NetworkImageView::setCornerRadius(int radius)
{
    radius_ = radius;
    update();
}

void NetworkImageView::setPlaceholderColor(std::optional<QColor> color)
{
    placeholder_ = color;
    update();
}

void NetworkImageView::setPlaceholderIcon(const QString &name)
{
    placeholderIcon_ = name;
    update();
}

void NetworkImageView::setBrokenMarkVisible(bool visible)
{
    brokenMark_ = visible;
    update();
}

void NetworkImageView::paintEvent(QPaintEvent *)
{
    const KitColors c = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    if (shape_ == Shape::Circle)
        clip.addEllipse(QRectF(rect()));
    else
        clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.setClipPath(clip);
    p.fillPath(clip, placeholder_.value_or(c.inputFill));
    if (state_ == State::Loaded) {
        // Cover: fill the box, cropping the overflow evenly.
        const QSizeF scaled = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        // A 400 x 200 picture in a 100 x 100 box scales to 200 x 100 and starts at x = -50, so 50
        // are cut on each side.
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        p.drawImage(target, image_);
        return;
    }
    // Half the shorter side, at most 32: a 48 pixel box gets a 24 pixel symbol.
    const int s = qMin(32, qMin(width(), height()) / 2);
    const QRectF box((width() - s) / 2.0, (height() - s) / 2.0, s, s);
    // With the mark turned off, a broken picture shows the plain fill, without the placeholder
    // symbol.
    if (state_ == State::Broken && brokenMark_)
        KitIcons::paint(p, box, QStringLiteral("broken_image"), c.textHint);
    else if (state_ != State::Broken && !placeholderIcon_.isEmpty())
        KitIcons::paint(p, box, placeholderIcon_, c.textHint);
}

} // namespace zumbel::platform::ui

#include "moc_network_image_view.cpp"
