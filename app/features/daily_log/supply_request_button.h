// "Request Supplies" in the child log editor: opens the supply request sheet
// of the child.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QPushButton>

namespace zumbel {

class SupplyRequestButton : public QPushButton {
    Q_OBJECT
public:
    SupplyRequestButton(platform::state::ProviderContainer &container, QString childId, QString schoolId,
                        QWidget *parent = nullptr);

    QCoro::Task<void> showSheet();

private:
    platform::state::ProviderContainer *container_;
    QString childId_;
    QString schoolId_;
};

} // namespace zumbel
