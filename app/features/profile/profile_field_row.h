// A row of the profile's cards: a symbol, a small label above a value, and
// an optional symbol button at the end. A placeholder value is drawn in the
// theme's hint colour.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace zumbel {

class ProfileFieldRow : public QWidget {
    Q_OBJECT
public:
    ProfileFieldRow(const QString &name, const QString &iconName, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setValue(const QString &value, bool placeholder = false);
    QLabel *valueLabel() const { return value_; }
    // Adds the button on first use.
    QToolButton *trailing();
    void setTrailingIcon(const QString &iconName);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QString iconName_;
    QString trailingIcon_;
    bool placeholder_ = false;
    QLabel *icon_;
    QLabel *label_;
    QLabel *value_;
    QToolButton *trailing_ = nullptr;
};

} // namespace zumbel
