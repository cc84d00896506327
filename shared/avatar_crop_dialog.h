// The avatar's square crop: the picked picture behind a square frame, moved
// by dragging and scaled with the wheel or the slider; "Done" writes the
// framed part as a JPEG of at most 600 x 600 (quality 85).
#pragma once

#include "platform/ui/modal_dialog.h"

#include <QImage>

class QSlider;

namespace zumbel {

class AvatarCropView;

class AvatarCropDialog : public platform::ui::ModalDialog {
    Q_OBJECT
public:
    static constexpr int outputSide = 600;
    static constexpr int jpegQuality = 85;

    AvatarCropDialog(platform::ui::WindowHost *host, QImage image);

    // The framed part of the picture, at most outputSide square.
    QImage croppedImage() const;
    AvatarCropView *view() const { return view_; }
    // Writes the crop to a new temporary JPEG and closes with its path.
    void accept();

    // Loads path (scaled to at most 2000 x 2000), lets the user frame it and
    // answers the cropped file's path, or nothing when cancelled or unreadable.
    static QCoro::Task<std::optional<QString>> crop(platform::ui::WindowHost *host, QString path);

private:
    AvatarCropView *view_;
    QSlider *zoom_;
};

} // namespace zumbel
