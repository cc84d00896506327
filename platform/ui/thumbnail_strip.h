// A horizontal strip of picture thumbnails, each cropped to fill its square
// tile with a round remove mark in its top right corner, followed by a tile
// with a plus sign that asks for more.
#pragma once

#include <QImage>
#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;

namespace zumbel::platform::ui {

class ThumbnailStrip : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailStrip(QWidget *parent = nullptr, int tileSize = 120);

    // Image files, in order; the same file may appear twice.
    void setFiles(const QStringList &paths);
    const QStringList &files() const { return files_; }
    int tileSize() const { return tileSize_; }
    // The tile of file `index` (for tests) and the add tile.
    QWidget *tile(int index) const;
    QWidget *addTile() const { return add_; }

signals:
    void removeRequested(int index);
    void addRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    int tileSize_;
    QStringList files_;
    QList<QImage> thumbnails_;
    QHBoxLayout *row_;
    QList<QWidget *> tiles_;
    QWidget *add_ = nullptr;
};

} // namespace zumbel::platform::ui
