// One message of a thread: the user's own on the right in brand green with a
// read mark, the others' on the left under the sender's name.
#pragma once

#include "app/data/models/message.h"

#include <QWidget>

class QLabel;

namespace zumbel {

class MessageBubble : public QWidget {
    Q_OBJECT
public:
    // parentName: shown for another's message without a sender name.
    MessageBubble(Message message, bool isMine, const QString &parentName, QWidget *parent = nullptr);

    const Message &message() const { return message_; }
    bool isMine() const { return mine_; }
    // The widest a bubble may be (72 % of the window).
    void setMaxBubbleWidth(int width);

    QLabel *nameLabel() const { return name_; }
    QLabel *bodyLabel() const { return body_; }
    QLabel *timeLabel() const { return time_; }
    // The tick after an own message's time; null for others' messages.
    QLabel *readMark() const { return tick_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    Message message_;
    bool mine_;
    QWidget *bubble_;
    QLabel *avatar_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *body_;
    QLabel *time_;
    QLabel *tick_ = nullptr;
};

} // namespace zumbel
