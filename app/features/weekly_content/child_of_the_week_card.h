// The planner's child of the week: the chosen child of the class with a way
// to clear it, or a prompt; a tap opens the class's picker.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QFrame>
#include <optional>

class QLabel;
class QToolButton;

namespace zumbel {

class ZumbelAvatar;

class ChildOfTheWeekCard : public QFrame {
    Q_OBJECT
public:
    ChildOfTheWeekCard(platform::state::ProviderContainer &container, QString classId, QWidget *parent = nullptr);

    // Quietly: childChanged is only sent for the user's changes.
    void setSelectedId(std::optional<QString> id);
    std::optional<QString> selectedId() const { return selectedId_; }
    // The name of the child shown, or none.
    std::optional<QString> shownName() const;

signals:
    void childChanged(const std::optional<QString> &id);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render();
    QCoro::Task<void> openPicker();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString classId_;
    std::optional<QString> selectedId_;
    QLabel *title_;
    QLabel *chevron_;
    QLabel *icon_;
    QFrame *prompt_;
    QLabel *promptText_;
    QFrame *chosen_;
    QLabel *name_;
    ZumbelAvatar *avatar_ = nullptr;
    QToolButton *clear_ = nullptr;
    bool rendering_ = false;
};

} // namespace zumbel
