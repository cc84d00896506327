// A row with a title, an optional line under it and an optional leading icon,
// ending in an on/off switch; a click anywhere on the row flips it.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QVariantAnimation>

class QLabel;

namespace zumbel::platform::ui {

// The switch itself: a track with a thumb that slides; the thumb is the
// kit's brand green when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {46, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QVariantAnimation slide_;
    qreal position_ = 0; // 0 off … 1 on
};

class SwitchRow : public QFrame {
    Q_OBJECT
public:
    explicit SwitchRow(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // An empty subtitle hides the line.
    void setSubtitle(const QString &subtitle);
    // The icon is drawn in the brand green while on, in the hint colour while off.
    void setIconName(const QString &name);
    void setDividerBelow(bool divider);

    bool isChecked() const;
    // Quietly: toggled is only sent for the user's changes.
    void setChecked(bool checked);
    ToggleSwitch *toggle() const { return switch_; }

signals:
    void toggled(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();

    QLabel *icon_;
    QLabel *title_;
    QLabel *subtitle_;
    ToggleSwitch *switch_;
    QString iconName_;
    bool divider_ = false;
};

} // namespace zumbel::platform::ui
