// An extended floating button (icon and label) that keeps itself at the
// lower right of its parent, above the parent's other children.
#pragma once

#include <QPushButton>

namespace zumbel {

class FloatingActionButton : public QPushButton {
    Q_OBJECT
public:
    FloatingActionButton(const QString &iconName, QWidget *parent);

    void setLabel(const QString &label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();
    void restyleButton();

    QString iconName_;
};

} // namespace zumbel
