// The classes destination ("/classes"): every class of the school as a card
// for the administrator-like roles; for everyone else the own class's detail
// screen in the list's place, or a notice that no class is assigned.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/app_user.h"
#include "platform/state/state.h"

#include <QWidget>
#include <optional>

class QLabel;
class QStackedWidget;

namespace zumbel {

class ClassDetailScreen;
class KeyedColumn;
class ZumbelEmptyState;

class ClassListScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit ClassListScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // What a user sees here: the cards, their own class (its id), or the notice.
    struct Mode {
        enum class Kind { Cards, OwnClass, NotAssigned } kind;
        QString classId;
    };
    static Mode modeFor(const std::optional<AppUser> &user);

    QStackedWidget *pages() const { return stack_; }
    ClassDetailScreen *embeddedDetail() const { return embedded_; }

private:
    void render() override;
    void openClass(const QString &classId);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QStackedWidget *stack_;
    QWidget *loadingUser_;
    QWidget *error_;
    QLabel *errorTitle_;
    QLabel *errorText_;
    QWidget *notAssigned_;
    QLabel *notAssignedTitle_;
    QLabel *notAssignedText_;
    QWidget *embeddedHolder_;
    ClassDetailScreen *embedded_ = nullptr;
    QWidget *loadingClasses_;
    QWidget *list_;
    QLabel *title_;
    QLabel *schoolChip_;
    QLabel *countChip_;
    ZumbelEmptyState *empty_;
    KeyedColumn *cards_;
};

} // namespace zumbel
