/*
 * Prepares the chosen files on the global thread pool, then names the unreadable ones in a message
 * bar and returns the rest.
 */
#include "app/features/photos/picked_photos.h"

#include "app/features/photos/photo_variants.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/run_on.h"
#include "platform/image/photo_preparation.h"
#include "platform/ui/window_host.h"

#include <QColor>
#include <QCoroFuture>
#include <QThreadPool>

namespace zumbel {

namespace {

// The picker's quality, as the screens ask for it.
constexpr int kPickedQuality = 70;

} // namespace

QCoro::Task<QStringList> preparePickedPhotos(QStringList files, QPointer<platform::state::ProviderContainer> container,
                                             QPointer<QWidget> screen)
{
    if (files.isEmpty())
        co_return QStringList();
    // The list is captured by value, so the worker does not depend on the coroutine's own
    // variable.
    auto preparing = platform::core::runOn<platform::image::PreparedFiles>(*QThreadPool::globalInstance(), [files] {
        return platform::image::preparePhotoFiles(files, kPhotoBound, kPickedQuality);
    });
    const platform::image::PreparedFiles prepared = co_await preparing;
    // Tested only after the await, since the screen or the container may have been destroyed
    // meanwhile. That loses just the message: the prepared files are returned either way.
    if (screen && container && !prepared.unreadable.isEmpty()) {
        const auto texts = container->read(appLocalizationsProvider);
        platform::ui::MessageBarRequest message(
            texts->format(QStringLiteral("photosUnreadable"),
                          {{QStringLiteral("names"), prepared.unreadable.join(QStringLiteral(", "))}}));
        message.background = QColor(0xE7, 0x9A, 0x9A);
        if (auto *host = platform::ui::WindowHost::of(screen))
            host->showMessage(message);
    }
    co_return prepared.files;
}

} // namespace zumbel
