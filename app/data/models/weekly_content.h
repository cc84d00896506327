// The plan of one school week of a class (a `weekly_content` row).
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zumbel {

// Holds the plan as one set of fields and hands out read-only references to them, which stay valid
// as long as the object does. There are no setters: to change a plan, build new Fields and
// construct another one.
class WeeklyContent {
public:
    // Members left unset keep their defaults; for weekStart that is a null, invalid QDate.
    struct Fields {
        QString id{}; // empty until saved
        QString classId{};
        QString schoolId{};
        QDate weekStart{};
        // No value and an empty text are different: toUpsertMap writes the first as null, the
        // second as "".
        std::optional<QString> theme{};
        std::optional<QString> themeDescription{};
        QStringList songs{};
        QStringList books{};
        QStringList activities{};
        QStringList learningGoals{};
        std::optional<QString> notes{};
        QString createdBy{};
        std::optional<QString> childOfTheWeekId{};
    };

    // Takes the fields unchecked; the checks on required columns are in fromMap.
    explicit WeeklyContent(Fields fields);

    static WeeklyContent fromMap(const QJsonObject &row);
    // The 12 written columns, null values included; never the id.
    QJsonObject toUpsertMap() const;

    const QString &id() const { return f_.id; }
    const QString &classId() const { return f_.classId; }
    const QString &schoolId() const { return f_.schoolId; }
    const QDate &weekStart() const { return f_.weekStart; }
    const std::optional<QString> &theme() const { return f_.theme; }
    const std::optional<QString> &themeDescription() const { return f_.themeDescription; }
    const QStringList &songs() const { return f_.songs; }
    const QStringList &books() const { return f_.books; }
    const QStringList &activities() const { return f_.activities; }
    const QStringList &learningGoals() const { return f_.learningGoals; }
    const std::optional<QString> &notes() const { return f_.notes; }
    const QString &createdBy() const { return f_.createdBy; }
    const std::optional<QString> &childOfTheWeekId() const { return f_.childOfTheWeekId; }

private:
    Fields f_;
};

} // namespace zumbel
