// One figure of the home page: an icon in its accent colour, an optional badge,
// the value in large type and its label; the whole card reacts to taps when
// it has somewhere to go.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <optional>

class QPainter;

namespace zumbel {

class StatCard : public QAbstractButton {
    Q_OBJECT
public:
    StatCard(const QString &objectName, QWidget *parent = nullptr);

    void setFigure(const QString &icon, const QString &label, const QString &value, const QColor &color,
                   const QString &badge, bool tappable);
    QString label() const { return label_; }
    QString value() const { return value_; }
    QString badge() const { return badge_; }
    QColor color() const { return color_; }
    bool isTappable() const { return tappable_; }

    QSize sizeHint() const override { return {150, 128}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString icon_;
    QString label_;
    QString value_;
    QString badge_;
    QColor color_;
    bool tappable_ = false;
};

// A small mark drawn in a theme colour read when painting (the widget may be
// built before it joins a themed window): an icon, or a filled square when
// the icon name is empty.
class ThemedMark : public QWidget {
    Q_OBJECT
public:
    enum class Tone { Hint, SheetHandle };
    ThemedMark(const QString &icon, int size, Tone tone, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString icon_;
    Tone tone_;
};

// A raised card with a thin border in the theme's colours (the home page's cards).
void paintDashboardCard(QPainter &painter, const QWidget *widget, const QRectF &rect,
                        std::optional<QColor> border = std::nullopt);

} // namespace zumbel
