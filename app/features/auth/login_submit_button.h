// The full-width filled button of the sign-in forms: while its work runs it
// is disabled and shows a small white progress ring instead of its label.
#pragma once

#include <QPushButton>

namespace zumbel {

namespace platform::ui {
class Spinner;
}

class LoginSubmitButton : public QPushButton {
    Q_OBJECT
public:
    explicit LoginSubmitButton(const QString &name, QWidget *parent = nullptr);

    // The label shown while not busy.
    void setLabel(const QString &label);
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);
    platform::ui::Spinner *ring() const { return ring_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    platform::ui::Spinner *ring_;
    QString label_;
    bool busy_ = false;
};

} // namespace zumbel
