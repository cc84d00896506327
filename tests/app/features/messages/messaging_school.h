// A school with two classes, a parent and three threads on the stand-in, for
// the message state and screen tests.
#pragma once

#include "tests/app/support/staff_school.h"

#include <QJsonValue>
#include <QString>
#include <optional>

namespace zumbel::test {

// Class X (the staff member's class) with Ann, class Y with Yara; threads
// about Ann (newest), about Yara and about no child. The parent wrote two
// unread messages about Ann and one read one in the general thread; the
// staff member one reply about Ann.
struct MessagingSchool {
    explicit MessagingSchool(const QString &role = QStringLiteral("admin"), bool classBound = false);

    StaffSchool school;
    TestUser parent;
    QString classY;
    QString ann;
    QString yara;
    QString aboutAnn;
    QString aboutYara;
    QString general;
};

} // namespace zumbel::test
