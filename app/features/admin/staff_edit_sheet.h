// The sheet that changes one staff role: its role and class ("Save Changes"
// sends exactly those two) and its access (the button flips "is_active" of
// the row as the sheet was opened with, on its own).
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "app/features/admin/staff_row.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zumbel {

class ClassField;
class ZumbelAvatar;

namespace platform::ui {
class ChoiceChips;
} // namespace platform::ui

class StaffEditSheet : public RenderedWidget {
    Q_OBJECT
public:
    StaffEditSheet(platform::state::ProviderContainer &container, QJsonObject row, QWidget *parent = nullptr);

    const QString &role() const { return role_; }
    const std::optional<QString> &classId() const { return classId_; }
    bool isClassRole() const;
    bool isActive() const { return row_.isActive(); }
    // The signed-in user's own row: neither its role nor its access changes here.
    bool isOwnRow() const;
    void chooseRole(const QString &role);
    void chooseClass(std::optional<QString> classId) { classId_ = std::move(classId); }

    // The map "Save Changes" sends: exactly "role" and "class_id".
    QJsonObject changes() const;

    QCoro::Task<void> save();
    QCoro::Task<void> toggleAccess();

protected:
    void render() override;

private:
    void close();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    StaffRow row_;
    QString role_;
    std::optional<QString> classId_;
    // One write at a time: a second press of either button does nothing.
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};
    SheetScaffold scaffold_;

    ZumbelAvatar *avatar_;
    QLabel *name_;
    QLabel *status_;
    QLabel *roleLabel_;
    platform::ui::ChoiceChips *roles_;
    QLabel *ownRole_;
    ClassField *classField_;
    QPushButton *access_;
};

} // namespace zumbel
