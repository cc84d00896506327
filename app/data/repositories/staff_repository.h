// The school's staff and its invite codes: staff roles, staff invite codes
// with their invitation mail, and parent invite codes for a child. Nothing is
// cached (the administration lists keep their own copies); writes reach the
// backend directly and their failures reach the caller.
#pragma once

#include "app/data/repositories/data_write.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <exception>
#include <optional>

namespace zumbel {

// Whether the backend refused a change (a deactivation, a demotion, an
// account deletion) because the school would be left without an active
// administrator.
bool isLastAdministratorRefusal(std::exception_ptr failure);

class StaffRepository {
public:
    explicit StaffRepository(platform::backend::BackendClient &client, DataWrites writes = {});

    // A class only for the class-bound roles; none clears it.
    QCoro::Task<void> updateRole(QString roleId, QString role, std::optional<QString> classId);
    QCoro::Task<void> setRoleActive(QString roleId, bool active);

    // The new code, made by the backend for the school under codeId (made
    // here when empty). Sent again under the same id after an answer was
    // lost, it answers the code stored the first time, brought to this
    // press's role, class and address, instead of storing a second.
    QCoro::Task<QString> generateStaffInviteCode(QString schoolId, QString role, std::optional<QString> classId,
                                                 std::optional<QString> invitedEmail, QString codeId = {});
    // The invitation mail for a code; schoolName and invitedByName as the mail shows them.
    QCoro::Task<void> sendStaffInvite(QString email, QString code, QString role, QJsonValue schoolName,
                                      QJsonValue invitedByName);
    // Marks the code used, so nobody can sign up with it.
    QCoro::Task<void> revokeStaffInviteCode(QString code);

    // A new code for the child's parents, stored under codeId (made here when
    // empty). Sent again under the same id after an answer was lost, it
    // answers the code stored the first time instead of storing a second.
    QCoro::Task<QString> generateParentInviteCode(QString schoolId, QString childId, QString codeId = {});

private:
    platform::backend::BackendClient *client_;
    DataWrites writes_;
};

} // namespace zumbel
