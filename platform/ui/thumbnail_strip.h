// A row of square thumbnails of picked image files, each with a small round
// remove mark at its top-right corner, ending in a tile with a plus sign.
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;

namespace zumbel::platform::ui {

class ThumbnailStrip : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailStrip(int size = 80, QWidget *parent = nullptr);

    void setFiles(const QStringList &files);
    const QStringList &files() const { return files_; }
    void setColors(const QColor &fill, const QColor &border, const QColor &removeMark);

signals:
    void removeRequested(int index);
    void addRequested();

private:
    void rebuild();

    int size_;
    QStringList files_;
    QColor fill_{0xE8, 0xE3, 0xD8};
    QColor border_{0xE8, 0xE4, 0xDE};
    QColor remove_{0xE7, 0x9A, 0x9A};
    QHBoxLayout *row_;
};

} // namespace zumbel::platform::ui
