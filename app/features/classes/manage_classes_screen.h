// The administrators' list of the school's active classes ("/admin/classes"):
// a tile per class with edit and delete, and a button that adds a class
// through the class form sheet.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/school_class.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

namespace zumbel {

class AppLocalizations;
class FloatingActionButton;
class KeyedColumn;
class PageTitleBar;
class StatePages;
class ZumbelEmptyState;

class ManageClassesScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit ManageClassesScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    static QColor tileColor(const std::optional<QString> &color);
    // The delete dialog's text for a class with this many children.
    static QString deleteMessage(int childCount, const AppLocalizations &texts);

    KeyedColumn *tiles() const { return tiles_; }

    QCoro::Task<void> showClassSheet(std::optional<SchoolClass> schoolClass);
    QCoro::Task<void> confirmDelete(SchoolClass schoolClass);

private:
    void render() override;

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString schoolId_;
    PageTitleBar *bar_;
    StatePages *stack_;
    ZumbelEmptyState *empty_;
    KeyedColumn *tiles_;
    FloatingActionButton *add_;
};

} // namespace zumbel
