// The administrators' list of the school's active classes ("/admin/classes"):
// a tile per class with edit and delete, and a button that adds a class
// through the class form sheet.
#pragma once

#include "app/data/models/school_class.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zumbel {

class FloatingActionButton;
class KeyedColumn;
class ZumbelEmptyState;

class ManageClassesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ManageClassesScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    static QColor tileColor(const std::optional<QString> &color);
    // The delete dialog's text for a class with this many children.
    static QString deleteMessage(int childCount, const class AppLocalizations &texts);

    KeyedColumn *tiles() const { return tiles_; }

    QCoro::Task<void> showClassSheet(std::optional<SchoolClass> schoolClass);
    QCoro::Task<void> confirmDelete(SchoolClass schoolClass);

protected:
    // Colours are read again once the screen sits in a themed window.
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString schoolId_;
    QToolButton *back_;
    QLabel *title_;
    QStackedWidget *stack_;
    QLabel *error_;
    ZumbelEmptyState *empty_;
    KeyedColumn *tiles_;
    FloatingActionButton *add_;
};

} // namespace zumbel
