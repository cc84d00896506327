// A tile with a label and a count that minus and plus buttons change.
#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

namespace zumbel::platform::ui {

class CounterTile : public QFrame {
    Q_OBJECT
public:
    explicit CounterTile(const QString &label = {}, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setIconName(const QString &name);
    int value() const { return value_; }
    // Quietly, clamped to the range.
    void setValue(int value);
    void setRange(int minimum, int maximum);

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void step(int delta);
    void refresh();

    QLabel *icon_;
    QLabel *label_;
    QLabel *count_;
    QToolButton *minus_;
    QToolButton *plus_;
    QString iconName_;
    int value_ = 0;
    int minimum_ = 0;
    int maximum_ = 99;
};

} // namespace zumbel::platform::ui
