// The card that mints a parent invite code for one child of the school:
// pick the child, generate, and see the new code with a copy button.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/child.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace zumbel {

namespace platform::ui {
class BusyButton;
}

class ParentCodeSection : public RenderedWidget {
    Q_OBJECT
public:
    ParentCodeSection(platform::state::ProviderContainer &container, QString schoolId, QWidget *parent = nullptr);

    // A reload that no longer lists the chosen child clears the choice, so no
    // code is stored for a child the card does not show.
    void setChildren(QList<Child> children);
    void choose(const QString &childId);
    const std::optional<QString> &selectedChildId() const { return selected_; }
    const std::optional<QString> &generatedCode() const { return code_; }
    bool isGenerating() const { return generating_.isBusy(); }

    QCoro::Task<void> pickChild();
    QCoro::Task<void> generate();

protected:
    void render() override;

private:
    std::optional<Child> chosenChild() const;

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString schoolId_;
    QList<Child> children_;
    std::optional<QString> selected_;
    // The row id of the code being made for a child, until it is stored.
    struct PendingCode {
        QString childId;
        QString id;
    };
    PendingCode pendingCode_;
    platform::ui::ActionFlag generating_{[this](bool) { render(); }};
    std::optional<QString> code_;
    std::optional<QString> codeChildName_;

    QLabel *title_;
    QLabel *explain_;
    QPushButton *selector_;
    platform::ui::BusyButton *button_;
    QWidget *result_;
    QLabel *resultName_;
    QLabel *resultCode_;
    QToolButton *copy_;
};

// Puts code on the clipboard with the one-second "Code copied!".
void copyParentCode(const QWidget *from, const QString &code, const QString &copiedText);

} // namespace zumbel
