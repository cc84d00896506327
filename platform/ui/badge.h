// A small count or short text in a filled circle or capsule, e.g. over a
// navigation symbol or beside a name.
#pragma once

#include <QWidget>

namespace zumbel::platform::ui {

class Badge : public QWidget {
    Q_OBJECT
public:
    explicit Badge(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return text_; }
    // Numbers above 99 show as "99+"; 0 hides the badge.
    void setCount(int count);
    void setColors(const QColor &fill, const QColor &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont badgeFont() const;

    QString text_;
    QColor fill_{0xE5, 0x48, 0x4D};
    QColor textColor_ = Qt::white;
};

} // namespace zumbel::platform::ui
