// The birthday of a child of a class, as the calendar shows it.
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

namespace zumbel {

class ChildBirthday {
public:
    ChildBirthday(QString firstName, QDate dateOfBirth);

    // Also requires "id" as text and checks "photo_url", "class_id" (text or
    // null) and "classes" (null or an object whose "name" is text or null).
    static ChildBirthday fromMap(const QJsonObject &row);

    const QString &firstName() const { return firstName_; }
    const QDate &dateOfBirth() const { return dateOfBirth_; }
    // The age reached on the birthday in that year.
    int turningAge(int year) const { return year - dateOfBirth_.year(); }

private:
    QString firstName_;
    QDate dateOfBirth_;
};

} // namespace zumbel
