// Announcement rows written as the service role, for the announcement tests.
#pragma once

#include "tests/app/support/staff_school.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

namespace zumbel::test {

struct AnnouncementRow {
    QString title = QStringLiteral("Notice");
    QString body = QStringLiteral("Body text");
    std::optional<QString> classId;
    bool urgent = false;
    bool sent = true;
    QStringList photoIds;
    std::optional<QString> authorName;
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
};

// The new row's id.
QString addAnnouncement(const StaffSchool &school, const AnnouncementRow &row);

} // namespace zumbel::test
