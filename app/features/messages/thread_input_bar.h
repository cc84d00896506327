// The composer of a thread: a field of one to four lines (Enter breaks the
// line) and a round send button that turns pale with a spinner while sending.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

class QToolButton;

namespace zumbel {

namespace platform::ui {
class AutoGrowTextEdit;
class Spinner;
} // namespace platform::ui

class ThreadInputBar : public QWidget {
    Q_OBJECT
public:
    explicit ThreadInputBar(QWidget *parent = nullptr);

    platform::ui::AutoGrowTextEdit *field() const { return field_; }
    QToolButton *sendButton() const { return send_; }
    void setSending(bool sending);
    bool isSending() const { return sending_; }
    void setHint(const QString &hint);
    // What the send arrow does, in words: its tooltip and accessible name,
    // which a message after a lost answer names.
    void setSendLabel(const QString &label);

signals:
    void sendPressed();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();
    void paintButton(const QColor &fill);

    platform::ui::AutoGrowTextEdit *field_;
    QToolButton *send_;
    platform::ui::Spinner *spinner_;
    QVariantAnimation look_;
    bool sending_ = false;
};

} // namespace zumbel
