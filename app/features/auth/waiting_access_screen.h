// Shown to a signed-in user without a school role: who to ask, which e-mail
// to give, and a way to check again or sign out.
#pragma once

#include "platform/state/state.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QFrame;

namespace zumbel {

class WaitingAccessScreen : public QWidget {
    Q_OBJECT
public:
    explicit WaitingAccessScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    void render();
    static QCoro::Task<void> checkAgain(platform::state::ProviderContainer *container);
    static QCoro::Task<void> signOut(platform::state::ProviderContainer *container);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QLabel *title_;
    QLabel *line1_;
    QLabel *line2_;
    QFrame *emailCard_;
    QLabel *emailLabel_;
    QLabel *email_;
    QPushButton *checkAgain_;
    QPushButton *signOut_;
};

} // namespace zumbel
