// The sheet that creates a family named "<surname> Family" with optional
// notes, or renames a family and edits its notes.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "app/data/models/family.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace zumbel {

class LabeledField;

namespace platform::ui {
class WindowHost;
} // namespace platform::ui

namespace families {

class FamilySheet : public RenderedWidget {
    Q_OBJECT
public:
    // Runs once the sheet has closed with the new family (not when it was dismissed).
    using Created = std::function<void(platform::state::ProviderContainer &, const Family &)>;
    // Creates a family.
    FamilySheet(platform::state::ProviderContainer &container, Created created, QWidget *parent = nullptr);
    // Edits family.
    FamilySheet(platform::state::ProviderContainer &container, Family family, QWidget *parent = nullptr);

    // The callback runs after the sheet has closed.
    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  Created created);
    // On success the families list reloads and the sheet closes.
    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  Family family);

    // Creates the family, or saves the edit.
    QCoro::Task<void> submit();

private:
    FamilySheet(platform::state::ProviderContainer &container, std::optional<Family> family, Created created,
                QWidget *parent);
    void render() override;
    QCoro::Task<void> create();
    QCoro::Task<void> save();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    // None while creating.
    std::optional<Family> family_;
    Created created_;
    // The one family this sheet creates, on every press.
    const QString createId_ = newCreateId();
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};
    SheetScaffold scaffold_;
    QLabel *title_;
    QLabel *line_ = nullptr;
    QLineEdit *name_;
    LabeledField *nameField_;
    QPlainTextEdit *notes_;
    LabeledField *notesField_;
};

} // namespace families
} // namespace zumbel
