// Picking images: several through the native file dialog, or one from a
// camera. The desktop has no camera, so that request fails. Files come back
// as they are (the quality and size asked for are hints the desktop ignores).
#pragma once

#include <QCoroTask>
#include <QStringList>
#include <optional>

class QWidget;

namespace zumbel::platform::ui {

struct ImagePickOptions {
    int quality = 70;
    int maxWidth = 1200;
    int maxHeight = 1200;
};

class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // The image types the file dialog offers.
    static QStringList imageExtensions();

    // The chosen files in the dialog's order; empty when cancelled.
    virtual QCoro::Task<QStringList> pickMultiImage(QWidget *parent, ImagePickOptions options = {});
    // Throws: there is no camera on the desktop.
    virtual QCoro::Task<std::optional<QString>> pickFromCamera(QWidget *parent, ImagePickOptions options = {});
};

} // namespace zumbel::platform::ui
