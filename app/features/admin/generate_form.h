// The card that makes a staff invite code: role chips, a class for the
// teacher roles, an optional address for an invitation mail, and the button.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace zumbel {

class ClassField;

namespace platform::ui {
class BusyButton;
class ChoiceChips;
} // namespace platform::ui

class GenerateForm : public RenderedWidget {
    Q_OBJECT
public:
    GenerateForm(platform::state::ProviderContainer &container, QString schoolId, QWidget *parent = nullptr);

    const QString &role() const { return role_; }
    const std::optional<QString> &classId() const { return classId_; }
    bool isGenerating() const { return generating_.isBusy(); }

    QCoro::Task<void> generate();

protected:
    void render() override;

private:
    void chooseRole(const QString &role);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString schoolId_;
    QString role_ = QStringLiteral("teacher");
    std::optional<QString> classId_;
    platform::ui::ActionFlag generating_{[this](bool) { render(); }};
    // The code this form makes next: pressed again after a lost answer with
    // the same role, class and address, the same code, not a second one.
    QString codeId_ = newCreateId();
    // What codeId_ was sent with: other values are another code, under a new
    // id, for the code stored may have been handed out already.
    struct Request {
        QString role;
        std::optional<QString> classId;
        QString email;
        bool operator==(const Request &) const = default;
    };
    std::optional<Request> sentWith_;

    QLabel *icon_;
    QLabel *heading_;
    QLabel *roleLabel_;
    platform::ui::ChoiceChips *roles_;
    ClassField *classField_;
    QLabel *emailLabel_;
    QLineEdit *email_;
    platform::ui::BusyButton *button_;
};

} // namespace zumbel
