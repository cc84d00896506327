// Which sections of the daily care log a class fills in (a
// `class_daily_log_config` row).
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class ClassLogConfig {
public:
    struct Fields {
        std::optional<QString> id{};
        QString classId{};
        QString schoolId{};
        bool trackMood = true;
        bool trackMeals = true;
        bool trackSleep = false;
        bool trackPotty = false;
        bool trackNappy = false;
        bool trackActivities = false;
        bool trackSunscreen = false;
        bool trackMilk = false;
    };

    struct Changes {
        std::optional<bool> trackMeals{};
        std::optional<bool> trackMilk{};
        std::optional<bool> trackMood{};
        std::optional<bool> trackNappy{};
        std::optional<bool> trackPotty{};
        std::optional<bool> trackSleep{};
        std::optional<bool> trackSunscreen{};
    };

    explicit ClassLogConfig(Fields fields);

    static ClassLogConfig fromMap(const QJsonObject &row);
    // A class still being created: no id, empty class id, mood and meals on.
    static ClassLogConfig defaults(const QString &schoolId);

    // The ten written columns; never the id.
    QJsonObject toMap() const;
    // id, classId, schoolId and trackActivities are always carried over.
    ClassLogConfig copyWith(const Changes &changes) const;

    const std::optional<QString> &id() const { return f_.id; }
    const QString &classId() const { return f_.classId; }
    const QString &schoolId() const { return f_.schoolId; }
    bool trackMood() const { return f_.trackMood; }
    bool trackMeals() const { return f_.trackMeals; }
    bool trackSleep() const { return f_.trackSleep; }
    bool trackPotty() const { return f_.trackPotty; }
    bool trackNappy() const { return f_.trackNappy; }
    bool trackActivities() const { return f_.trackActivities; }
    bool trackSunscreen() const { return f_.trackSunscreen; }
    bool trackMilk() const { return f_.trackMilk; }

private:
    Fields f_;
};

} // namespace zumbel
