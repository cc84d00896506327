/*
 * Stores one announcement straight in the backend, with the school's staff member as its creator,
 * and returns the id it was given there.
 */
#include "tests/app/features/announcements/announcements_test_support.h"

#include <QJsonArray>

namespace zumbel::test {

QString addAnnouncement(const StaffSchool &school, const AnnouncementRow &row)
{
    // Used for created_at and, when sent, for sent_at too, so both are the same instant; optional
    // values left unset are written as JSON null.
    const QString created = row.createdAt.toUTC().toString(Qt::ISODateWithMs);
    const QJsonObject inserted = serviceInsert(
        QStringLiteral("announcements"),
        {{"school_id", school.schoolId},
         {"class_id", row.classId ? QJsonValue(*row.classId) : QJsonValue()},
         {"title", row.title},
         {"body", row.body},
         {"is_urgent", row.urgent},
         {"sent_at", row.sent ? QJsonValue(created) : QJsonValue()},
         {"created_by", school.staff.id},
         {"created_by_name", row.authorName ? QJsonValue(*row.authorName) : QJsonValue()},
         {"photo_keys", QJsonArray::fromStringList(row.photoIds)},
         {"created_at", created}});
    return inserted.value(QStringLiteral("id")).toString();
}

} // namespace zumbel::test
