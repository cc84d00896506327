// A tappable row: a symbol in a tinted rounded square, a title with an
// optional subtitle, an optional badge and a chevron. The title shows as
// written, "&" included.
#pragma once

#include <QAbstractButton>
#include <optional>

namespace zumbel::platform::ui {

class Badge;

class NavigationTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit NavigationTile(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return title_; }
    // Would take a lone "&" for a shortcut mark; setTitle shows it.
    void setText(const QString &) = delete;
    void setSubtitle(const QString &subtitle);
    QString subtitle() const { return subtitle_; }
    void setIconName(const QString &name, std::optional<QColor> accent = std::nullopt);
    void setBadgeCount(int count);
    void setChevronVisible(bool visible);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString title_;
    QString subtitle_;
    QString iconName_;
    std::optional<QColor> accent_;
    Badge *badge_;
    bool chevron_ = true;
    bool hovered_ = false;
};

} // namespace zumbel::platform::ui
