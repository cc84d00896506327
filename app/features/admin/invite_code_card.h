// One open staff invite code: the code, its role (and invited address), the
// days it has left, a copy button and a revoke button that asks first.
#pragma once

#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QFrame>
#include <QJsonObject>
#include <functional>

class QLabel;
class QToolButton;

namespace zumbel {

class AppLocalizations;

class InviteCodeCard : public QFrame {
    Q_OBJECT
public:
    explicit InviteCodeCard(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    void setRow(const QJsonObject &row, const AppLocalizations &texts);
    QString code() const;

    // Marks the code used; the callback runs only when that worked.
    QCoro::Task<void> confirmRevoke();

private:
    void copy();

    platform::state::ProviderContainer *container_;
    QJsonObject row_;
    QLabel *icon_;
    QLabel *code_;
    QLabel *role_;
    QLabel *expiry_;
    QToolButton *copy_;
    QToolButton *revoke_;
};

} // namespace zumbel
