// Parent invite codes ("/admin/invite-codes", reached by route only): the
// card that mints a code for a child, then the school's unused codes.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "platform/state/state.h"

class QLabel;
class QProgressBar;

namespace zumbel {

class AppLocalizations;
class KeyedColumn;
class PageTitleBar;
class ParentCodeSection;
class StatePages;

class InviteCodesScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit InviteCodesScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    ParentCodeSection *section() const { return section_; }

protected:
    void render() override;

private:
    void renderCodes(const AppLocalizations &texts);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString schoolId_;
    PageTitleBar *bar_;
    StatePages *stack_;
    ParentCodeSection *section_ = nullptr;
    QWidget *sectionSlot_;
    QProgressBar *childrenLoading_;
    StatePages *codes_;
    QWidget *empty_;
    QLabel *emptyTitle_;
    QLabel *emptyHint_;
    QLabel *heading_;
    KeyedColumn *tiles_;
};

} // namespace zumbel
