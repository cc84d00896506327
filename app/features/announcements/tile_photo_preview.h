// The thumbnails on an announcement tile: the first four photos that resolve,
// 60 by 60, and "+N" for the ids beyond four.
#pragma once

#include "app/data/repositories/photo_repository.h"
#include "platform/state/state.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class QHBoxLayout;
class QLabel;

namespace zumbel {

class TilePhotoPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShown = 4;
    static constexpr int kSize = 60;

    TilePhotoPreview(platform::state::ProviderContainer &container, QStringList photoIds, QWidget *parent = nullptr);

    bool isLoaded() const { return loaded_; }
    const QStringList &links() const { return links_; }
    // The "+N" box, or null.
    QLabel *moreBox() const { return more_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<void> loadUrls(platform::backend::BackendClient *client);
    void addLink(const QString &link);
    void redraw();
    void restyle();

    QStringList photoIds_;
    std::shared_ptr<PhotoRepository> photos_;
    QStringList links_;
    bool loaded_ = false;
    QHBoxLayout *row_;
    QLabel *more_ = nullptr;
};

} // namespace zumbel
