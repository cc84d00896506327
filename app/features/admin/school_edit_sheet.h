// The sheet that edits the school's name, address, phone and e-mail. The
// name is required; the others are written trimmed, or null when empty.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QJsonObject>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace zumbel {

namespace platform::ui {
}

class SchoolEditSheet : public RenderedWidget {
    Q_OBJECT
public:
    SchoolEditSheet(platform::state::ProviderContainer &container, QJsonObject school, QWidget *parent = nullptr);

    // The map a save sends; none while the name is blank.
    std::optional<QJsonObject> changes() const;
    QCoro::Task<void> save();

protected:
    void render() override;

private:
    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QJsonObject school_;
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};
    SheetScaffold scaffold_;
    bool showRequired_ = false;

    QLabel *title_;
    QLineEdit *name_;
    QLabel *required_;
    QPlainTextEdit *address_;
    QLineEdit *phone_;
    QLineEdit *email_;
};

} // namespace zumbel
