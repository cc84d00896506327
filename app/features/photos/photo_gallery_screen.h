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
class QToolButton;
class QVBoxLayout;

namespace zumbel {

class PhotoTile;
class StatePages;

class PhotoGalleryScreen : public QWidget {
    Q_OBJECT
public:
    // withBack: shown above the shell ("/photos/gallery"), with a back arrow.
    explicit PhotoGalleryScreen(platform::state::ProviderContainer &container, bool withBack = false,
                                QWidget *parent = nullptr);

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
    void showList(bool photos);
    void placeFloating();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QList<QJsonObject> shownRows_;
    bool shown_ = false;
    QHash<QString, QPointer<PhotoTile>> tiles_;
    // The day headers shown, by their day key: named again on every render
    // (a language change, a new day) without building the days again.
    QList<std::pair<QString, QPointer<QLabel>>> dayHeaders_;

    QToolButton *back_;
    QLabel *title_;
    StatePages *states_;
    // In place of the list when the school has no photos.
    QWidget *empty_;
    QWidget *list_; // the list's scroll area under its pull-to-refresh
    QWidget *listContent_;
    QVBoxLayout *listColumn_;
    QPushButton *shareButton_;
};

} // namespace zumbel
