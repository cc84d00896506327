// The sheet that creates a family named "<surname> Family", with optional notes.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/family.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace zumbel {

class LabeledField;

namespace platform::ui {
class BusyButton;
class WindowHost;
} // namespace platform::ui

namespace families {

class CreateFamilySheet : public RenderedWidget {
    Q_OBJECT
public:
    // Runs once the sheet has closed with the new family (not when it was dismissed).
    using Created = std::function<void(platform::state::ProviderContainer &, const Family &)>;
    CreateFamilySheet(platform::state::ProviderContainer &container, Created created, QWidget *parent = nullptr);

    // The callback runs after the sheet has closed.
    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  Created created);

    QCoro::Task<void> submit();

private:
    void render() override;

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    Created created_;
    platform::ui::ActionFlag submitting_{[this](bool) { render(); }};
    QLabel *title_;
    QLabel *line_;
    QLineEdit *surname_;
    LabeledField *surnameField_;
    QPlainTextEdit *notes_;
    LabeledField *notesField_;
    platform::ui::BusyButton *create_;
};

} // namespace families
} // namespace zumbel
