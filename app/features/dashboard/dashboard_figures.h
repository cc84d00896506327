// The three figure cards and the overdue banner of the home page.
#pragma once

#include "platform/state/state.h"

#include <QFrame>
#include <QWidget>

class QLabel;

namespace zumbel {

class StatCard;

// "R" and the amount rounded to whole rand, without separators or decimals.
QString wholeRand(double amount);

// Slot 1 is the unread messages with the messages module, else the children;
// slot 2 today's incidents; slot 3 the overdue accounts once the billing
// summary has loaded (billing shown), else the children.
class LiveStatsRow : public QWidget {
    Q_OBJECT
public:
    LiveStatsRow(platform::state::ProviderContainer &container, bool showBilling, bool showMessages,
                 QWidget *parent = nullptr);

private:
    void render();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    bool showBilling_;
    bool showMessages_;
    StatCard *slots_[3];
};

// Only while the billing summary shows overdue accounts; a tap opens billing.
class OverdueAlert : public QFrame {
    Q_OBJECT
public:
    explicit OverdueAlert(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QLabel *amount_;
    QLabel *accounts_;
};

} // namespace zumbel
