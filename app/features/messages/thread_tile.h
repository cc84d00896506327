// One thread of the thread list as a card: lock or message symbol, subject,
// child, last message, its time and the unread count; the whole card is a
// button.
#pragma once

#include "app/data/models/message_thread.h"
#include "platform/ui/elided_text_label.h"

#include <QAbstractButton>
#include <optional>

class QLabel;

namespace zumbel {

namespace platform::ui {
class Badge;
}

class ThreadTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit ThreadTile(MessageThread thread, QWidget *parent = nullptr);

    void setThread(MessageThread thread);
    const MessageThread &thread() const { return thread_; }
    // The badge's text beyond 99.
    void setOverflowText(const QString &text);
    // Whose day and month names the time of the latest message takes.
    void setTimeLocale(const QLocale &locale);

    QLabel *subjectLabel() const { return subject_; }
    QLabel *childLabel() const { return childName_; }
    QLabel *lastMessageLabel() const { return lastMessage_; }
    QLabel *timeLabel() const { return time_; }
    platform::ui::Badge *unreadBadge() const { return badge_; }

    bool isUnread() const { return thread_.unreadMessageCount() > 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    MessageThread thread_;
    QString overflow_ = QStringLiteral("99+");
    QLocale timeLocale_{QLocale::English, QLocale::UnitedStates};
    QLabel *leading_;
    QLabel *subject_;
    QWidget *childRow_;
    QLabel *childIcon_;
    QLabel *childName_;
    platform::ui::ElidedTextLabel *lastMessage_;
    QLabel *time_;
    platform::ui::Badge *badge_;
};

} // namespace zumbel
