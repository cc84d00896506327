// Renaming a family and editing its notes.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/family.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>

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

class EditFamilySheet : public RenderedWidget {
    Q_OBJECT
public:
    // The container is kept as a pointer and must outlive the sheet.
    EditFamilySheet(platform::state::ProviderContainer &container, Family family, QWidget *parent = nullptr);

    // On success the families list reloads and the sheet closes.
    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  Family family);

    // Ends in the same way after a missing name, a failed write or a success, so awaiting it does
    // not tell which one happened.
    QCoro::Task<void> save();

private:
    void render() override;

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    // Supplies the starting texts and the id for the write; edits stay in the inputs and never
    // change it.
    Family family_;
    // The callback redraws the busy state. render() needs the widgets below, so the flag must not
    // change before the constructor has created them.
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};
    QLabel *title_;
    QLineEdit *name_;
    LabeledField *nameField_;
    QPlainTextEdit *notes_;
    LabeledField *notesField_;
    platform::ui::BusyButton *save_;
};

} // namespace families
} // namespace zumbel
