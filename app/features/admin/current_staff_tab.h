// The "Current Staff" tab: every staff role of the school, active or not;
// a tile opens the sheet that changes the role, the class and the access.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QJsonObject>

namespace zumbel {

class KeyedColumn;
class StatePages;

class CurrentStaffTab : public RenderedWidget {
    Q_OBJECT
public:
    CurrentStaffTab(platform::state::ProviderContainer &container, QString schoolId, QWidget *parent = nullptr);

    QCoro::Task<void> openSheet(QJsonObject row);

protected:
    void render() override;

private:
    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString schoolId_;
    StatePages *stack_;
    KeyedColumn *tiles_;
};

} // namespace zumbel
