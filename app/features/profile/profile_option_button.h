// One option of the profile's theme and language cards: a symbol (or an
// emoji) above a label; the selected one is highlighted in the brand green
// with a thicker border, blending over 180 ms.
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace zumbel {

class ProfileOptionButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 180;

    explicit ProfileOptionButton(const QString &name, QWidget *parent = nullptr);

    // A Material symbol name, drawn as a symbol.
    void setIconName(const QString &name);
    // Drawn as text instead of a symbol.
    void setEmoji(const QString &emoji);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString iconName_;
    QString emoji_;
    bool selected_ = false;
    qreal progress_ = 0; // 0 idle, 1 selected
    QVariantAnimation animation_;
};

} // namespace zumbel
