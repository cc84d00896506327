// Starts a thread with parents: an optional child, a subject and the first
// message; on success the thread heads the list and opens.
#pragma once

#include "app/core/widgets/sheet_scaffold.h"
#include "app/data/models/child.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace zumbel {

namespace platform::ui {
class AutoGrowTextEdit;
} // namespace platform::ui

class NewThreadSheet : public QWidget {
    Q_OBJECT
public:
    explicit NewThreadSheet(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    const std::optional<Child> &selectedChild() const { return child_; }
    bool isSending() const { return sending_.isBusy(); }
    QCoro::Task<void> send();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render();
    void restyleChildBox();
    QCoro::Task<void> pickChild();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    // The one thread this sheet starts, on every press.
    const QString createId_ = newCreateId();
    QLabel *title_;
    QLabel *childLabel_;
    QWidget *childBox_;
    QLabel *childIcon_;
    QLabel *childText_;
    QLabel *childSearchIcon_;
    QToolButton *clearChild_;
    QLabel *subjectLabel_;
    QLineEdit *subject_;
    QLabel *messageLabel_;
    platform::ui::AutoGrowTextEdit *message_;
    std::optional<Child> child_;
    platform::ui::ActionFlag sending_{[this](bool) { render(); }};
    SheetScaffold scaffold_;
};

} // namespace zumbel
