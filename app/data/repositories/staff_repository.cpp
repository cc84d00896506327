/*
 * Changes staff roles and makes, mails and revokes invite codes through the backend client. The
 * two kinds of code are made differently: a staff code is generated and stored by one backend
 * function, while a parent code is generated by a function and then inserted from here, with a
 * read back when its id is already stored. Changes to rows hold a DataWrite report for the length
 * of the coroutine. The client is kept as a plain pointer, so it must outlive the repository.
 */
#include "app/data/repositories/staff_repository.h"

#include "app/core/sync/duplicate_id.h"
#include "app/data/repositories/query_rows.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"

#include <QJsonObject>

namespace zumbel {

namespace {

const QString kRoles = QStringLiteral("user_roles");
const QString kStaffCodes = QStringLiteral("staff_invite_codes");
const QString kChildCodes = QStringLiteral("child_invite_codes");

// Only the type is checked, so an empty string passes as a code. The second argument just names
// the source in the error: the backend function's name, or the table when a stored code is read
// back.
QString codeFrom(const QJsonValue &answer, const QString &function)
{
    if (!answer.isString())
        throw platform::core::DecodeError(function, QStringLiteral("the answer is not a code"));
    return answer.toString();
}

} // namespace

// The type behind an exception_ptr can only be seen by throwing it again, so the failure is
// rethrown and caught here. A null pointer is tested first because rethrowing it is undefined. Any
// other exception is swallowed and answers false. Both texts are compared whole, so the backend's
// wording must match exactly.
bool isLastAdministratorRefusal(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const platform::core::BackendError &e) {
        // The account function names it by code; the role rows' own refusal
        // comes by its message.
        return e.code() == QLatin1String("last_administrator") ||
            e.message() == QLatin1String("The last administrator of a school cannot be removed");
    } catch (...) {
    }
    return false;
}

StaffRepository::StaffRepository(platform::backend::BackendClient &client, DataWrites writes)
    : client_(&client), writes_(std::move(writes))
{
}

QCoro::Task<void> StaffRepository::updateRole(QString roleId, QString role, std::optional<QString> classId)
{
    const auto reported = writes_.reporting(DataWrite::staffRoleChanged);
    // class_id is sent even without a class, as an explicit null: leaving the key out would keep
    // the old class on the row. Moving someone from a class-bound role to one without a class
    // therefore clears the column in the same update.
    const QJsonObject changes{{QStringLiteral("role"), role},
                              {QStringLiteral("class_id"), classId ? QJsonValue(*classId) : QJsonValue()}};
    auto update = changedRows(client_->from(kRoles).update(changes).eq(QStringLiteral("id"), roleId));
    co_await std::move(update);
}

QCoro::Task<void> StaffRepository::setRoleActive(QString roleId, bool active)
{
    const auto reported = writes_.reporting(DataWrite::staffRoleChanged);
    // Only is_active is sent, so role and class stay on the row and are still there when it is
    // activated again.
    auto update = changedRows(client_->from(kRoles)
                                  .update(QJsonObject{{QStringLiteral("is_active"), active}})
                                  .eq(QStringLiteral("id"), roleId));
    co_await std::move(update);
}

QCoro::Task<QString> StaffRepository::generateStaffInviteCode(QString schoolId, QString role,
                                                              std::optional<QString> classId,
                                                              std::optional<QString> invitedEmail, QString codeId)
{
    const auto reported = writes_.reporting(DataWrite::inviteCodeMade);
    // An id made here is not handed back, so a caller that wants to repeat the request after a
    // lost answer must pass its own id both times.
    if (codeId.isEmpty())
        codeId = platform::core::newUuidV4();
    QJsonObject params{{QStringLiteral("p_school_id"), schoolId},
                       {QStringLiteral("p_role"), role},
                       {QStringLiteral("p_code_id"), codeId}};
    // Unlike updateRole, a missing class or address is left out of the parameters instead of being
    // sent as null.
    if (classId)
        params.insert(QStringLiteral("p_class_id"), *classId);
    if (invitedEmail)
        params.insert(QStringLiteral("p_invited_email"), *invitedEmail);
    const QString function = QStringLiteral("generate_staff_invite_code");
    auto calling = client_->rpc(function, params);
    const QJsonValue answer = co_await std::move(calling);
    co_return codeFrom(answer, function);
}

QCoro::Task<void> StaffRepository::sendStaffInvite(QString email, QString code, QString role, QJsonValue schoolName,
                                                   QJsonValue invitedByName)
{
    // A mail, no row: nothing to reload.
    const platform::backend::OrderedJsonFields body{{QStringLiteral("to_email"), email},
                                                    {QStringLiteral("invite_code"), code},
                                                    {QStringLiteral("role"), role},
                                                    {QStringLiteral("school_name"), schoolName},
                                                    {QStringLiteral("invited_by_name"), invitedByName}};
    auto sending = client_->invoke(QStringLiteral("send-staff-invite"), body);
    co_await std::move(sending);
}

QCoro::Task<void> StaffRepository::revokeStaffInviteCode(QString code)
{
    const auto reported = writes_.reporting(DataWrite::inviteCodeRevoked);
    // The row is found by the code itself, not by its id. Setting is_used also takes it out of the
    // open invites list, which asks for unused codes only.
    auto update = changedRows(client_->from(kStaffCodes)
                                  .update(QJsonObject{{QStringLiteral("is_used"), true}})
                                  .eq(QStringLiteral("code"), code));
    co_await std::move(update);
}

QCoro::Task<QString> StaffRepository::generateParentInviteCode(QString schoolId, QString childId, QString codeId)
{
    const auto reported = writes_.reporting(DataWrite::inviteCodeMade);
    if (codeId.isEmpty())
        codeId = platform::core::newUuidV4();
    const QString function = QStringLiteral("generate_invite_code");
    // This call takes no parameters and does not know the child or codeId; the code is tied to
    // them only by the insert below.
    auto calling = client_->rpc(function);
    const QJsonValue answer = co_await std::move(calling);
    const QString code = codeFrom(answer, function);
    // Checked before the insert because created_by needs the user's id. The error is thrown
    // outside the try, so it reaches the caller without passing the duplicate check.
    const auto user = client_->auth().user();
    if (!user)
        throw platform::core::ZumbelError(QStringLiteral("Not signed in"));
    // co_await is not allowed inside a catch handler, so the failure is carried out of it and the
    // read back happens afterwards.
    std::exception_ptr failure;
    try {
        auto insert = client_->from(kChildCodes)
                          .insert(QJsonObject{{QStringLiteral("id"), codeId},
                                              {QStringLiteral("school_id"), schoolId},
                                              {QStringLiteral("child_id"), childId},
                                              {QStringLiteral("code"), code},
                                              {QStringLiteral("created_by"), user->id}})
                          .execute();
        co_await std::move(insert);
        co_return code;
    } catch (...) {
        failure = std::current_exception();
    }
    // The id is made for this code: a row under it is this code, stored by a
    // request whose answer was lost, under the code made then.
    if (!isDuplicateId(failure, kChildCodes))
        std::rethrow_exception(failure);
    // The code generated in this call is dropped in favour of the stored one. If a first press
    // stored K1 under id A and its answer was lost, the second press generates K2, its insert of A
    // is refused as a duplicate, and the caller gets K1. Returning K2 would hand out a code that
    // has no row.
    auto read =
        client_->from(kChildCodes).select(QStringLiteral("code")).eq(QStringLiteral("id"), codeId).single().execute();
    const QJsonValue stored = co_await std::move(read);
    co_return codeFrom(stored.toObject().value(QStringLiteral("code")), kChildCodes);
}

} // namespace zumbel
