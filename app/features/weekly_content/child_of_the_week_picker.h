// The searchable sheet of a class's children from which the planner picks the
// child of the week; closes with the chosen child's id.
#pragma once

#include "app/data/models/child.h"
#include "platform/state/state.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zumbel {

namespace platform::ui {
class WindowHost;
}

class ChildOfTheWeekPicker : public QWidget {
    Q_OBJECT
public:
    ChildOfTheWeekPicker(platform::state::ProviderContainer &container, QString classId,
                         std::optional<QString> selectedId, QWidget *parent = nullptr);

    // Opens on host at 65 % of its height; none when dismissed.
    static QCoro::Task<std::optional<QString>> pick(platform::state::ProviderContainer &container,
                                                    platform::ui::WindowHost *host, QString classId,
                                                    std::optional<QString> selectedId);

    // The children shown for query: those whose lower-cased full name holds
    // the lower-cased query, by full name in UTF-16 code units, upper case first.
    static QList<Child> candidates(const QList<Child> &children, const QString &query);

private:
    void render();

    platform::state::ProviderWatcher *watcher_;
    QString classId_;
    std::optional<QString> selectedId_;
    QLabel *title_;
    QLineEdit *search_;
    QWidget *rows_ = nullptr;
    QVBoxLayout *column_;
};

} // namespace zumbel
