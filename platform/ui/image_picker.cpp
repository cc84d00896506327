/*
 * Turns the list of extensions into a dialog filter and returns the files chosen, while a camera
 * request ends in an exception delivered through its task.
 */
#include "platform/ui/image_picker.h"

#include "platform/core/errors.h"

#include <QFileDialog>
#include <QPointer>

namespace zumbel::platform::ui {

QStringList ImagePicker::imageExtensions()
{
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("gif"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("apng")};
}

QCoro::Task<QStringList> ImagePicker::pickMultiImage(QWidget *parent, ImagePickOptions)
{
    QStringList patterns;
    for (const QString &extension : imageExtensions())
        patterns << QStringLiteral("*.") + extension;
    // Gives "Images (*.jpg *.jpeg ...)", the form in which Qt's file dialog expects several
    // patterns under one name.
    const QString filter = QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
    co_return QFileDialog::getOpenFileNames(parent, QString(), QString(), filter);
}

QCoro::Task<std::optional<QString>> ImagePicker::pickFromCamera(QWidget *, ImagePickOptions)
{
    throw core::ZumbelError(QStringLiteral("no camera is available on this device"));
    // Not reached, but a co_return makes this function a coroutine: the exception is stored in the
    // task and rethrown to whoever awaits it, instead of leaving the call itself.
    co_return std::nullopt;
}

} // namespace zumbel::platform::ui
