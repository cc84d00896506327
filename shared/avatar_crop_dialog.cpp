/*
 * Shows a picture behind a square frame with a zoom slider and turns the framed part into a
 * temporary JPEG. crop() drives it: the picture is decoded on a pool thread, the dialog opens
 * around the result, and the coroutine waits until accept() closes the dialog with a path or a
 * dismissal ends it. The view holds the zoom and the position; the slider mirrors the zoom and
 * feeds its own changes back to the view.
 */
#include "shared/avatar_crop_dialog.h"

#include "platform/core/run_on.h"
#include "platform/core/uuid.h"
#include "platform/ui/text_label.h"
#include "shared/avatar_crop_view.h"
#include "shared/zumbel_theme.h"

#include <QCoroFuture>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::ActionStyle;
using platform::ui::KitTexts;

AvatarCropDialog::AvatarCropDialog(platform::ui::WindowHost *host, QImage image)
    : ModalDialog(host), view_(new AvatarCropView(std::move(image), panel())),
      zoom_(new QSlider(Qt::Horizontal, panel()))
{
    setObjectName(QStringLiteral("avatarCropDialog"));
    setDismissible(false);
    // The cropping view's own title bar: brand green with a white title.
    auto *toolbar = new platform::ui::TextLabel(QStringLiteral("Position photo"), panel());
    toolbar->setObjectName(QStringLiteral("avatarCropTitle"));
    toolbar->setStyleSheet(QStringLiteral("background-color: %1; color: white; font-size: 18px; font-weight: 700; "
                                          "padding: 12px 16px; border-radius: 14px;")
                               .arg(ZumbelTheme::brandGreen().name()));
    bodyLayout()->addWidget(toolbar);
    bodyLayout()->addWidget(view_, 1);
    zoom_->setObjectName(QStringLiteral("avatarCropZoom"));
    // Percent, matching the 1 to 4 that the view's setZoom() allows. Raising the minimum also
    // lifts the slider's value to 100, which is the view's initial zoom of 1.
    zoom_->setRange(100, 400);
    zoom_->setStyleSheet(QStringLiteral("QSlider::handle:horizontal { background: %1; border-radius: 8px; width: 16px; "
                                        "margin: -6px 0; } QSlider::groove:horizontal { height: 4px; background: %2; "
                                        "border-radius: 2px; } QSlider::sub-page:horizontal { background: %1; "
                                        "border-radius: 2px; }")
                             .arg(ZumbelTheme::brandGreen().name(), QStringLiteral("#D4CFC8")));
    bodyLayout()->addWidget(zoom_);
    connect(zoom_, &QSlider::valueChanged, this, [this](int v) { view_->setZoom(v / 100.0); });
    connect(view_, &AvatarCropView::zoomChanged, this, [this](double z) {
        // Without the block the rounded slider value would come back through setZoom(): a wheel
        // zoom of 1.331 sets 133 and would then be cut to 1.33.
        const QSignalBlocker block(zoom_);
        zoom_->setValue(qRound(z * 100));
    });
    addKitAction([](const KitTexts &t) { return t.cancel; }, ActionStyle::Text, [this] { dismiss(); })
        ->setObjectName(QStringLiteral("avatarCropCancel"));
    addKitAction([](const KitTexts &t) { return t.ok; }, ActionStyle::Filled, [this] { accept(); })
        ->setObjectName(QStringLiteral("avatarCropDone"));
}

QImage AvatarCropDialog::croppedImage() const
{
    const QRectF source = view_->sourceRect();
    // The crop is shrunk but not enlarged: a 2000 x 1500 picture at zoom 1 has a source 1500 wide
    // and gives 600, while at zoom 4 the source of 375 stays 375.
    const int side = qMax(1, qMin(outputSide, qRound(source.width())));
    QImage out(side, side, QImage::Format_RGB32);
    // JPEG has no transparency, so see-through parts of the picture come out white.
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, side, side), view_->image(), source);
    p.end();
    return out;
}

void AvatarCropDialog::accept()
{
    const QImage cropped = croppedImage();
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QDir().mkpath(dir);
    // A fresh UUID for each crop keeps one result from overwriting another. The file is left for
    // the receiver of the path to delete.
    const QString path = dir + QStringLiteral("/zumbel_avatar_") + platform::core::newUuidV4() + QStringLiteral(".jpg");
    if (cropped.isNull() || !cropped.save(path, "JPG", jpegQuality)) {
        dismiss();
        return;
    }
    closeWith(path);
}

QCoro::Task<std::optional<QString>> AvatarCropDialog::crop(platform::ui::WindowHost *host, QString path)
{
    // A camera photo takes a moment to decode; the window stays responsive.
    const QPointer<platform::ui::WindowHost> window(host);
    // QImage, unlike QPixmap, may be used outside the GUI thread; the lambda works on its own copy
    // of the path.
    QFuture<QImage> loading = platform::core::runOn<QImage>(*QThreadPool::globalInstance(), [path] {
        QImageReader reader(path);
        // Applies the orientation stored in the file, so that a photo taken sideways is framed
        // upright.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        // Smaller pictures keep their size; 4000 x 3000 becomes 2000 x 1500.
        if (image.width() > 2000 || image.height() > 2000)
            image = image.scaled(2000, 2000, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    });
    const QImage image = co_await loading;
    // The host may have been destroyed during the decoding, so the guarded pointer is tested
    // before the raw one is used.
    if (image.isNull() || !window)
        co_return std::nullopt;
    auto *dialog = new AvatarCropDialog(host, image);
    dialog->open();
    auto waiting = dialog->result<QString>();
    auto result = co_await std::move(waiting);
    co_return result;
}

} // namespace zumbel

#include "moc_avatar_crop_dialog.cpp"
