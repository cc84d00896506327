/*
 * Fills the backend with the rows the messaging tests start from. The initializer list makes the
 * school and the parent's account first, because the rows added in the body refer to their ids.
 * The children then need the classes, the threads need the children, and the messages need the
 * threads, so the calls must keep this order.
 */
#include "tests/app/features/messages/messaging_school.h"

namespace zumbel::test {

MessagingSchool::MessagingSchool(const QString &role, bool classBound)
    : school(freshStaffSchool(role, classBound)), parent(signUpUser(QStringLiteral("parent")))
{
    grantRole(parent, school.schoolId, QStringLiteral("parent"));
    classY = createClass(school.schoolId);
    ann = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ann"), "2020-01-01");
    yara = addChild(school.schoolId, classY, std::nullopt, QStringLiteral("Yara"), "2020-01-01");
    serviceInsert(QStringLiteral("child_guardian_links"), {{"child_id", ann}, {"user_id", parent.id}});
    aboutAnn = addThread(school.schoolId, ann, QStringLiteral("Ann's day"), "2026-01-03T08:00:00Z");
    aboutYara = addThread(school.schoolId, yara, QStringLiteral("Yara's day"), "2026-01-02T08:00:00Z");
    general = addThread(school.schoolId, std::nullopt, QStringLiteral("Outing"), "2026-01-01T08:00:00Z");
    // Yara's thread is left out, so the parent has no participant row there.
    for (const QString &thread : {aboutAnn, general})
        serviceInsert(QStringLiteral("message_thread_participants"), {{"thread_id", thread}, {"user_id", parent.id}});
    addMessage(aboutAnn, parent.id, QStringLiteral("first"), "2026-01-03T09:00:00Z");
    addMessage(aboutAnn, school.staff.id, QStringLiteral("reply"), "2026-01-03T10:00:00Z");
    addMessage(aboutAnn, parent.id, QStringLiteral("latest"), "2026-01-03T11:00:00Z");
    // The extra last time is when the message was read.
    addMessage(general, parent.id, QStringLiteral("seen"), "2026-01-01T09:00:00Z", "2026-01-01T10:00:00Z");
}

} // namespace zumbel::test
