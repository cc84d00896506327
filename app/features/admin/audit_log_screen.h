// The school's audit trail ("/admin/audit"), read-only: the newest rows, one
// tile each with a summary; a tap opens the row's detail sheet.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "platform/state/state.h"

#include <QJsonObject>

class QLabel;

namespace zumbel {

class KeyedColumn;
class PageTitleBar;
class StatePages;

class AuditLogScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit AuditLogScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    void showDetail(const QJsonObject &row);

protected:
    void render() override;

private:
    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    PageTitleBar *bar_;
    StatePages *stack_;
    QWidget *empty_;
    QLabel *emptyTitle_;
    QLabel *emptyHint_;
    KeyedColumn *tiles_;
};

} // namespace zumbel
