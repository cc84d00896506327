// The "Invite Codes" tab: the form that makes a staff invite code above the
// school's open codes.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "platform/state/state.h"

class QLabel;

namespace zumbel {

class GenerateForm;
class KeyedColumn;
class StatePages;

class InviteCodesTab : public RenderedWidget {
    Q_OBJECT
public:
    InviteCodesTab(platform::state::ProviderContainer &container, QString schoolId, QWidget *parent = nullptr);

protected:
    void render() override;

private:
    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString schoolId_;
    GenerateForm *form_;
    StatePages *stack_;
    QWidget *empty_;
    QLabel *emptyText_;
    KeyedColumn *cards_;
};

} // namespace zumbel
