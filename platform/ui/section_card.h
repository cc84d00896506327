// A rounded card with an optional header (symbol, title, trailing widget)
// above its own content.
#pragma once

#include <QFrame>
#include <optional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace zumbel::platform::ui {

class SectionCard : public QFrame {
    Q_OBJECT
public:
    enum class Fill { Card, Surface };

    explicit SectionCard(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QLabel *titleLabel() const { return title_; }
    void setIconName(const QString &name, std::optional<QColor> color = std::nullopt);
    // Placed at the header's end (e.g. an "Edit" button). Takes ownership.
    void setTrailing(QWidget *widget);
    QVBoxLayout *contentLayout() const { return content_; }

    void setFill(Fill fill);
    void setRadius(int radius);
    void setBorderVisible(bool visible);
    void setAccent(std::optional<QColor> background, std::optional<QColor> border = std::nullopt);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();

    QWidget *header_;
    QHBoxLayout *headerLayout_;
    QLabel *icon_;
    QLabel *title_;
    QVBoxLayout *content_;
    QString iconName_;
    std::optional<QColor> iconColor_;
    std::optional<QColor> background_;
    std::optional<QColor> borderColor_;
    Fill fill_ = Fill::Card;
    int radius_ = 20;
    bool border_ = true;
};

} // namespace zumbel::platform::ui
