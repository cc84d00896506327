// A button that shows a spinner and refuses clicks while its work runs, and
// is usable again afterwards whatever the outcome. Its text shows as written,
// "&" included: it is set with setButtonText (platform/ui/mnemonic_texts.h).
#pragma once

#include "platform/ui/modal_dialog.h"

#include <QCoroTask>
#include <QPushButton>

namespace zumbel::platform::ui {

class Spinner;

class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString &text = {}, ActionStyle style = ActionStyle::Filled, QWidget *parent = nullptr);

    // Would take a lone "&" for a shortcut mark; setButtonText shows it.
    void setText(const QString &) = delete;

    bool isBusy() const { return busy_; }
    void setBusy(bool busy);
    // Busy while work runs; its failure passes on to the caller after the
    // button is usable again.
    QCoro::Task<void> runBusy(QCoro::Task<void> work);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Spinner *spinner_;
    QString idleText_;
    bool busy_ = false;
};

} // namespace zumbel::platform::ui
