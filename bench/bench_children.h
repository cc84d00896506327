// Children enrolled straight on the stand-in for a benchmark's school.
#pragma once

#include "tests/app/support/staff_school.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zumbel::bench {

// count active children in the school's class; answers the stored rows.
inline QJsonArray enrolChildren(const test::StaffSchool &school, int count)
{
    QJsonArray children;
    for (int i = 0; i < count; ++i)
        children.append(QJsonObject{{"school_id", school.schoolId},
                                    {"class_id", school.classId},
                                    {"first_name", QStringLiteral("Child%1").arg(i)},
                                    {"last_name", "Bench"},
                                    {"date_of_birth", "2021-01-01"},
                                    {"is_active", true}});
    return test::serviceInsertMany(QStringLiteral("children"), children);
}

} // namespace zumbel::bench
