// The family page's codes: the debtor code (copy, edit) and the family's
// invite code (copy, regenerate). Open to whoever opens the page; the
// backend's rules decide what a role may change.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QFrame>
#include <optional>

class QLabel;
class QToolButton;

namespace zumbel::families {

class FamilyCodesCard : public QFrame {
    Q_OBJECT
public:
    FamilyCodesCard(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    void setCodes(const std::optional<QString> &familyCode, const std::optional<QString> &debtorCode,
                  const QString &familyId);

    QCoro::Task<void> regenerate();
    QCoro::Task<void> editDebtorCode();
    void copy(bool debtor);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyleCard();

    platform::state::ProviderContainer *container_;
    std::optional<QString> familyCode_;
    std::optional<QString> debtorCode_;
    QString familyId_;
    QWidget *debtorRow_;
    QLabel *debtorLabel_;
    QLabel *debtorCodeText_;
    QToolButton *editDebtor_;
    QFrame *divider_;
    QWidget *familyRow_;
    QLabel *familyLabel_;
    QLabel *familyCodeText_;
    QToolButton *regen_;
};

} // namespace zumbel::families
