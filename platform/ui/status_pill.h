// A small rounded label in a colour: the text in the colour over a pale tint of it.
#pragma once

#include "platform/ui/text_label.h"

#include <optional>

class QPainter;

namespace zumbel::platform::ui {

class StatusPill : public TextLabel {
    Q_OBJECT
public:
    explicit StatusPill(const QString &text = {}, const QColor &color = QColor(0x9D, 0xC4, 0x9C),
                        QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return color_; }
    // A pill tinted for what is under it: the opaque fill and the text of
    // inkOver(), drawn as they are.
    struct Ink {
        QColor fill;
        QColor text;
    };
    void setInk(const Ink &ink);
    std::optional<Ink> ink() const { return ink_; }
    // The pill of color over under: its tint drawn over under, and its text
    // in the colour itself, pushed until it reads at 4.5:1 on that fill.
    static Ink inkOver(const QColor &color, const QColor &under, bool dark);
    // Fill with the colour itself and text in textColor instead of the tint.
    void setSolid(bool solid, const QColor &textColor = Qt::white);
    void setIconName(const QString &name);

    // For a widget that draws a pill among other things of its own: the same
    // size and look as a pill widget with this font, text and icon.
    static QFont pillFont(QFont font);
    // The fill and the text of a pill of color that is not solid.
    static QColor tintOf(const QColor &color, bool dark);
    static QColor textOf(const QColor &color, bool dark);
    static QSize sizeFor(const QFont &font, const QString &text, bool withIcon);
    static void paint(QPainter &painter, const QRect &rect, const QFont &font, const QString &text,
                      const QString &iconName, const QColor &color, bool dark);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
    std::optional<Ink> ink_;
    QColor solidText_ = Qt::white;
    QString iconName_;
    bool solid_ = false;
};

} // namespace zumbel::platform::ui
