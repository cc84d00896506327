#include "platform/ui/thumbnail_strip.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace zumbel::platform::ui {

namespace {

constexpr int kMark = 24;

// One square tile: the picture cropped to fill, or the plus sign.
class StripTile : public QWidget {
public:
    StripTile(QImage image, int size, bool isAdd, QWidget *parent)
        : QWidget(parent), image_(std::move(image)), isAdd_(isAdd)
    {
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onRemove;
    std::function<void()> onTap;

    QRect markRect() const { return QRect(width() - kMark - 4, 4, kMark, kMark); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitColors colors = KitColors::of(this);
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        if (isAdd_) {
            painter.fillPath(shape, colors.inputFill);
            painter.setPen(QPen(colors.border, 1.5));
            painter.drawPath(shape);
            KitIcons::paint(painter, QRectF(rect()).adjusted(36, 36, -36, -36), QStringLiteral("add"),
                            colors.textSecondary);
            return;
        }
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(rect(), colors.inputFill);
        if (!image_.isNull()) {
            const QSizeF filled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(QPointF((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled),
                              image_);
        }
        painter.restore();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawEllipse(markRect());
        KitIcons::paint(painter, QRectF(markRect()).adjusted(4, 4, -4, -4), QStringLiteral("close"), Qt::white);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        if (!isAdd_ && markRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
            if (onRemove)
                onRemove();
        } else if (onTap) {
            onTap();
        }
    }

private:
    QImage image_;
    bool isAdd_;
};

QImage thumbnailOf(const QString &path, int size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > 2 * size || full.height() > 2 * size))
        reader.setScaledSize(full.scaled(2 * size, 2 * size, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

} // namespace

ThumbnailStrip::ThumbnailStrip(QWidget *parent, int tileSize) : QWidget(parent), tileSize_(tileSize)
{
    setObjectName(QStringLiteral("thumbnailStrip"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(tileSize + 14);
    auto *content = new QWidget(scroll);
    row_ = new QHBoxLayout(content);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(8);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);
    rebuild();
}

void ThumbnailStrip::setFiles(const QStringList &paths)
{
    QList<QImage> thumbnails;
    for (const QString &path : paths) {
        const qsizetype known = files_.indexOf(path);
        thumbnails << (known >= 0 ? thumbnails_.value(known) : thumbnailOf(path, tileSize_));
    }
    files_ = paths;
    thumbnails_ = thumbnails;
    rebuild();
}

QWidget *ThumbnailStrip::tile(int index) const
{
    return tiles_.value(index);
}

void ThumbnailStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void ThumbnailStrip::rebuild()
{
    while (QLayoutItem *item = row_->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    tiles_.clear();
    for (int i = 0; i < files_.size(); ++i) {
        auto *tile = new StripTile(thumbnails_.value(i), tileSize_, false, row_->parentWidget());
        tile->setObjectName(QStringLiteral("thumbnailTile%1").arg(i));
        tile->onRemove = [this, i] { emit removeRequested(i); };
        row_->addWidget(tile);
        tiles_ << tile;
    }
    auto *add = new StripTile({}, tileSize_, true, row_->parentWidget());
    add->setObjectName(QStringLiteral("thumbnailAddTile"));
    add->onTap = [this] { emit addRequested(); };
    row_->addWidget(add);
    add_ = add;
    row_->addStretch();
}

} // namespace zumbel::platform::ui
