// The birthday of a staff member, one per active role row.
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

namespace zumbel {

class StaffBirthday {
public:
    StaffBirthday(QString fullName, QString role, QDate dateOfBirth);

    // Reads the name and date of birth from a nested "user_profiles" object
    // when there is one, else from the map itself; "Staff" and "staff" when
    // name or role are absent. Also requires "user_id" (or, when null, "id")
    // as text and checks "class_id" (text or null).
    static StaffBirthday fromMap(const QJsonObject &row);

    const QString &fullName() const { return fullName_; }
    // The role's wire string as stored, e.g. "teacher".
    const QString &role() const { return role_; }
    const QDate &dateOfBirth() const { return dateOfBirth_; }
    int turningAge(int year) const { return year - dateOfBirth_.year(); }

private:
    QString fullName_;
    QString role_;
    QDate dateOfBirth_;
};

} // namespace zumbel
