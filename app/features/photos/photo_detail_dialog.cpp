/*
 * Builds the enlarged photo view once in the constructor and leaves every size to layoutPanel().
 * The constructor stacks close button, picture and info box in one column; layoutPanel() then
 * scales the stored image to the space, sets it on the picture label and centres the panel. The
 * unscaled image is kept for the life of the dialog, so a new layout can start from it again.
 */
#include "app/features/photos/photo_detail_dialog.h"

#include "platform/core/date_time.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

namespace {

constexpr int kMargin = 16;

// Rounds the corners by drawing the image through a clip path. The pixmap must be filled first: a
// new one has undefined content, and the corners outside the path are not painted.
QPixmap rounded(const QImage &image, int radius)
{
    QPixmap out(image.size());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(out.rect()), radius, radius);
    painter.setClipPath(shape);
    painter.drawImage(0, 0, image);
    return out;
}

} // namespace

// The picture label is created with panel_ as its parent, so panel_ has to stay declared before
// picture_ in the class.
PhotoDetailDialog::PhotoDetailDialog(platform::ui::WindowHost *host, const QJsonObject &row, QImage image)
    : ModalEntry(host), panel_(new QWidget(this)), picture_(new platform::ui::TextLabel(panel_)),
      image_(std::move(image))
{
    setObjectName(QStringLiteral("photoDetailDialog"));
    auto *column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *close = new QToolButton(panel_);
    close->setObjectName(QStringLiteral("photoDetailClose"));
    close->setIcon(platform::ui::KitIcons::icon(QStringLiteral("close"), 22, Qt::white));
    close->setIconSize(QSize(22, 22));
    close->setFixedSize(40, 40);
    close->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,0.7); border-radius: 20px; }"));
    close->setCursor(Qt::PointingHandCursor);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(close);
    column->addLayout(closeRow);

    picture_->setObjectName(QStringLiteral("photoDetailImage"));
    picture_->setAlignment(Qt::AlignCenter);
    column->addWidget(picture_);

    auto *info = new QFrame(panel_);
    info->setObjectName(QStringLiteral("photoDetailInfo"));
    info->setStyleSheet(QStringLiteral("QFrame#photoDetailInfo { background: rgba(0,0,0,0.75); border-radius: 12px; }"
                                       " QLabel { color: white; background: transparent; }"));
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(14, 10, 14, 10);
    const QString caption = row.value(QStringLiteral("caption")).toString();
    // A missing or non-text caption reads as an empty string, and then no label is added, so the
    // box holds the time alone.
    if (!caption.isEmpty()) {
        auto *captionLabel = new platform::ui::TextLabel(caption, info);
        captionLabel->setObjectName(QStringLiteral("photoDetailCaption"));
        captionLabel->setWordWrap(true);
        infoColumn->addWidget(captionLabel);
    }
    auto *time = new platform::ui::TextLabel(takenAtText(row), info);
    time->setObjectName(QStringLiteral("photoDetailTime"));
    time->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    infoColumn->addWidget(time);
    column->addWidget(info);
    connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
}

// Gives an empty text when "taken_at" is missing or cannot be parsed; the time label is still
// created, only without words.
QString PhotoDetailDialog::takenAtText(const QJsonObject &row)
{
    const QDateTime taken = platform::core::parseInstant(row.value(QStringLiteral("taken_at")).toString());
    if (!taken.isValid())
        return {};
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(taken.toLocalTime(), QStringLiteral("d MMM, HH:mm"));
}

QRect PhotoDetailDialog::panelGeometry() const
{
    return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

void PhotoDetailDialog::layoutPanel()
{
    const QRect area = panelGeometry();
    // The height limit is taken from the whole dialog, not from the inset area: a height of 800
    // allows a picture of 480.
    const QSize limit(area.width(), int(height() * 0.6));
    int width = std::min(area.width(), 360);
    // In a window narrower than the two margins the limit is negative, hence invalid, and the
    // picture is left as it was.
    if (!image_.isNull() && limit.isValid()) {
        // Scales from the original, so repeated resizing adds no blur. Small images are enlarged
        // too. With a limit of 768 by 480, a 4000 by 3000 image becomes 640 by 480 and the panel
        // grows from 360 to 640 wide.
        const QImage scaled = image_.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture_->setPixmap(rounded(scaled, 16));
        width = std::max(width, scaled.width());
    }
    // As wide as the picture, centred: the close button and the box line up with it.
    const int height = std::min(area.height(),
                                panel_->layout()->totalHeightForWidth(width) > 0
                                    ? panel_->layout()->totalHeightForWidth(width)
                                    : panel_->sizeHint().height());
    // Half of the space left over goes on either side: a 640 wide panel in an area of 768 starts
    // 64 pixels in.
    panel_->setGeometry(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width,
                        height);
}

} // namespace zumbel

#include "moc_photo_detail_dialog.cpp"
