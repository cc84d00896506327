/*
 * Shows the files as a scrolling row of widgets that rebuild throws away and makes anew. setFiles
 * and setColors store their values and call it, since the colours are baked into the pixmaps and
 * style sheets. A click on a remove mark does not change files_: the strip sends the index, and
 * its owner calls setFiles with the new list.
 */
#include "platform/ui/thumbnail_strip.h"

#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

namespace zumbel::platform::ui {

namespace {

// The file cropped to fill a rounded square; the fill colour alone when it cannot be read.
QPixmap thumbnail(const QString &file, int size, const QColor &fill, qreal ratio)
{
    QImageReader reader(file);
    // Applies the orientation stored in the file, so a photo taken sideways comes out upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    QPixmap pixmap(QSize(size, size) * ratio);
    // From here on the drawing is in logical units: size 80 at ratio 2 has 160 by 160 pixels but
    // is painted as 80 by 80.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 10, 10);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(0, 0, size, size), fill);
    if (!image.isNull()) {
        // Scales until the image covers the square: 400 by 200 into 80 gives 160 by 80, drawn from
        // x = -40, and the clip cuts 40 off each end.
        const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size, size), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(
            QRectF((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled.width(), scaled.height()), image);
    } else {
        KitIcons::paint(painter, QRectF(size / 2.0 - 12, size / 2.0 - 12, 24, 24), QStringLiteral("broken_image"),
                        Qt::gray);
    }
    return pixmap;
}

} // namespace

ThumbnailStrip::ThumbnailStrip(int size, QWidget *parent) : QWidget(parent), size_(size)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Leaves room for the top margin of 6 and cells of size_ + 6: at size 80 they take 92 of the
    // 94.
    scroll->setFixedHeight(size_ + 14);
    auto *strip = new QWidget(scroll);
    row_ = new QHBoxLayout(strip);
    row_->setContentsMargins(0, 6, 0, 0);
    row_->setSpacing(10);
    scroll->setWidget(strip);
    outer->addWidget(scroll);
    rebuild();
}

void ThumbnailStrip::setFiles(const QStringList &files)
{
    files_ = files;
    rebuild();
}

void ThumbnailStrip::setColors(const QColor &fill, const QColor &border, const QColor &removeMark)
{
    fill_ = fill;
    border_ = border;
    remove_ = removeMark;
    rebuild();
}

void ThumbnailStrip::rebuild()
{
    // Later: a remove mark may be the sender of the change that got us here.
    while (QLayoutItem *item = row_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater waits for the event loop, so the old widget has to disappear now.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item over to us; the stretch at the end has no widget but is freed here
        // too.
        delete item;
    }
    QWidget *strip = row_->parentWidget();
    for (int i = 0; i < files_.size(); ++i) {
        auto *cell = new QWidget(strip);
        cell->setFixedSize(size_ + 6, size_ + 6);
        auto *image = new TextLabel(cell);
        image->setObjectName(QStringLiteral("thumbnail"));
        image->setGeometry(0, 6, size_, size_);
        image->setPixmap(thumbnail(files_.at(i), size_, fill_, devicePixelRatioF()));
        auto *remove = new QToolButton(cell);
        remove->setObjectName(QStringLiteral("thumbnailRemove_%1").arg(i));
        // Sticks out 6 above and to the right of the image: at size 80 it spans x 64 to 86, up to
        // the cell's edge.
        remove->setGeometry(size_ - 16, 0, 22, 22);
        remove->setIcon(KitIcons::icon(QStringLiteral("close"), 14, Qt::white));
        remove->setIconSize(QSize(14, 14));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border-radius: 11px; padding: 0; }")
                                  .arg(remove_.name()));
        // The captured index stays right because setFiles rebuilds the marks along with the list.
        connect(remove, &QToolButton::clicked, this, [this, i] { emit removeRequested(i); });
        row_->addWidget(cell);
    }
    auto *add = new QToolButton(strip);
    add->setObjectName(QStringLiteral("thumbnailAdd"));
    // The extra 6 is used up by the margin-top below, which puts the tile level with the images.
    add->setFixedSize(size_, size_ + 6);
    add->setIcon(KitIcons::icon(QStringLiteral("add"), 28, border_.darker(160)));
    add->setIconSize(QSize(28, 28));
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid %2; border-radius: 10px; "
                                      "margin-top: 6px; }")
                           .arg(fill_.name(), border_.name()));
    connect(add, &QToolButton::clicked, this, &ThumbnailStrip::addRequested);
    row_->addWidget(add);
    row_->addStretch();
}

} // namespace zumbel::platform::ui

#include "moc_thumbnail_strip.cpp"
