// Picking photos from the desktop: several at once, or one "from the camera"
// (the desktop has no capture, so both open the file dialog). Pictures larger
// than the asked maximum are scaled down into a JPEG of the asked quality.
// Tests replace the backend.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace zumbel::platform::ui {

struct ImagePickOptions {
    int imageQuality = 100; // 0 … 100, used when a picture is scaled down
    int maxWidth = 0; // 0: no limit
    int maxHeight = 0;
};

class ImagePicker {
public:
    enum class Source { Camera, Gallery };

    struct Backend {
        // Paths of the chosen files in the order chosen; empty when cancelled.
        std::function<QCoro::Task<QStringList>(QWidget *parent, bool multiple)> choose;
    };
    static void setBackend(Backend backend);
    static Backend defaultBackend();

    // Paths to the picked pictures, each within the limits.
    static QCoro::Task<QStringList> pickMultiImage(QWidget *parent, ImagePickOptions options = {});
    static QCoro::Task<std::optional<QString>> pickImage(QWidget *parent, Source source, ImagePickOptions options = {});

    // The file itself when within the limits; else a scaled, upright JPEG in a
    // folder kept for the run. The file itself when it cannot be read.
    static QString fitWithin(const QString &path, const ImagePickOptions &options);
};

} // namespace zumbel::platform::ui
