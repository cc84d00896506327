// A tappable row for one person in a list: avatar, name, a line under it, an
// optional alert badge (which also tints the border) and a chevron.
#pragma once

#include <QFrame>
#include <QStringList>
#include <optional>

class QLabel;

namespace zumbel {

class ZumbelAvatar;

namespace platform::ui {
class StatusPill;
}

class PersonRowTile : public QFrame {
    Q_OBJECT
public:
    explicit PersonRowTile(QWidget *parent = nullptr);

    // alert: the badge's text, none for no badge.
    void setPerson(const std::optional<QString> &photo, const QString &initials, const QString &name,
                   const QString &subtitle, const std::optional<QString> &alert);
    QLabel *nameLabel() const { return name_; }
    QLabel *subtitleLabel() const { return subtitle_; }
    platform::ui::StatusPill *alertBadge() const { return alert_; }

    static QColor alertColor() { return QColor(0xE7, 0x9A, 0x9A); }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    ZumbelAvatar *avatar_;
    QLabel *name_;
    QLabel *subtitle_;
    platform::ui::StatusPill *alert_;
    QLabel *chevron_;
    QStringList shown_;
};

} // namespace zumbel
