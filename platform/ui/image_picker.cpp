#include "platform/ui/image_picker.h"

#include "platform/core/run_on.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUuid>
#include <qcoro/qcorosignal.h>

namespace zumbel::platform::ui {

namespace {

QCoro::Task<QStringList> chooseWithFileDialog(QWidget *parent, bool multiple)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.tif *.tiff *.heic)"));
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const int result = co_await std::move(finished);
    QStringList paths;
    if (dialog && result == QDialog::Accepted)
        paths = dialog->selectedFiles();
    if (dialog)
        dialog->deleteLater();
    co_return paths;
}

ImagePicker::Backend &backend()
{
    static ImagePicker::Backend current = ImagePicker::defaultBackend();
    return current;
}

QCoro::Task<QStringList> fitAll(QStringList paths, ImagePickOptions options)
{
    auto fitting = core::runOn<QStringList>(*QThreadPool::globalInstance(), [paths, options] {
        QStringList out;
        for (const QString &path : paths)
            out << ImagePicker::fitWithin(path, options);
        return out;
    });
    QStringList fitted = co_await fitting;
    co_return fitted;
}

} // namespace

void ImagePicker::setBackend(Backend replacement)
{
    backend() = std::move(replacement);
}

ImagePicker::Backend ImagePicker::defaultBackend()
{
    return Backend{chooseWithFileDialog};
}

QString ImagePicker::fitWithin(const QString &path, const ImagePickOptions &options)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    const bool wide = options.maxWidth > 0 && size.width() > options.maxWidth;
    const bool tall = options.maxHeight > 0 && size.height() > options.maxHeight;
    if (!size.isValid() || (!wide && !tall))
        return path;
    const QImage image = reader.read();
    if (image.isNull())
        return path;
    const QSize limit(options.maxWidth > 0 ? options.maxWidth : image.width(),
                      options.maxHeight > 0 ? options.maxHeight : image.height());
    const QImage scaled = image.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("zumbel-picked-XXXXXX")));
    const QString target = folder.filePath(QFileInfo(path).completeBaseName() + u'-' +
                                           QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".jpg"));
    QImageWriter writer(target, "jpeg");
    writer.setQuality(options.imageQuality);
    return writer.write(scaled.convertToFormat(QImage::Format_RGB32)) ? target : path;
}

QCoro::Task<QStringList> ImagePicker::pickMultiImage(QWidget *parent, ImagePickOptions options)
{
    auto choosing = backend().choose(parent, true);
    const QStringList paths = co_await std::move(choosing);
    if (paths.isEmpty())
        co_return paths;
    auto fitting = fitAll(paths, options);
    QStringList fitted = co_await std::move(fitting);
    co_return fitted;
}

QCoro::Task<std::optional<QString>> ImagePicker::pickImage(QWidget *parent, Source, ImagePickOptions options)
{
    auto choosing = backend().choose(parent, false);
    const QStringList paths = co_await std::move(choosing);
    if (paths.isEmpty())
        co_return std::nullopt;
    auto fitting = fitAll({paths.first()}, options);
    const QStringList fitted = co_await std::move(fitting);
    co_return fitted.value(0);
}

} // namespace zumbel::platform::ui
