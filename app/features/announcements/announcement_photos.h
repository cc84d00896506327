// Every photo of an announcement in the detail sheet, 200 by 200 in a row that
// scrolls sideways, each opening full screen.
#pragma once

#include "app/data/repositories/photo_repository.h"
#include "platform/state/state.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>
#include <memory>

class QHBoxLayout;
class QScrollArea;

namespace zumbel {

namespace platform::ui {
class Spinner;
}

class AnnouncementPhotos : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 200;

    AnnouncementPhotos(platform::state::ProviderContainer &container, QStringList photoIds, QWidget *parent = nullptr);

    bool isLoading() const { return loading_; }
    // Photo id and link, in the order they resolved.
    const QList<QPair<QString, QString>> &links() const { return links_; }

    void showFullScreen(const QString &link);

private:
    QCoro::Task<void> loadUrls(platform::backend::BackendClient *client);
    void addLink(const QString &id, const QString &link);
    void redraw();

    QStringList photoIds_;
    std::shared_ptr<PhotoRepository> photos_;
    QList<QPair<QString, QString>> links_;
    bool loading_ = true;
    QWidget *waiting_;
    QScrollArea *scroll_;
    QHBoxLayout *row_;
};

} // namespace zumbel
