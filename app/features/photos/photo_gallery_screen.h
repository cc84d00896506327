// The gallery ("/gallery", "/photos/gallery"): the most recent photos by day,
// a photo opened large, deletion for administrators, and "Share Photos".
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zumbel {

class PhotoTile;

namespace platform::ui {
class PullToRefresh;
}

class PhotoGalleryScreen : public QWidget {
    Q_OBJECT
public:
    explicit PhotoGalleryScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // The tiles shown, by photo id.
    QList<PhotoTile *> tiles() const;
    QStringList dayHeaders() const;

    QCoro::Task<void> sharePhotos();
    QCoro::Task<void> deletePhoto(QJsonObject row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render();
    void buildDays(const QList<QJsonObject> &rows);
    bool mayDelete() const;
    void showDetail(PhotoTile *tile);
    void placeFloating();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QList<QJsonObject> shownRows_;
    bool shown_ = false;
    QHash<QString, QPointer<PhotoTile>> tiles_;

    QLabel *title_;
    QStackedWidget *pages_; // loading, error, empty, list
    QLabel *error_;
    QWidget *empty_;
    QScrollArea *scroll_;
    platform::ui::PullToRefresh *pull_;
    QWidget *listContent_;
    QVBoxLayout *listColumn_;
    QPushButton *shareButton_;
};

} // namespace zumbel
