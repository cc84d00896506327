// Which optional modules a school has switched on and the weekdays it runs,
// read from the "settings" document of its schools row, and the school-day rule.
#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <optional>

namespace zumbel {

class SchoolModules {
public:
    // Billing, messages and supply requests off, photos on, Monday to Friday.
    static const SchoolModules &defaults();

    // Throws DecodeError when "modules" is not an object, "operating_days" not
    // an array, a flag not a boolean or a day not an integer; null counts as absent.
    static SchoolModules fromSettings(const std::optional<QJsonObject> &settings);

    bool billing() const { return billing_; }
    bool messages() const { return messages_; }
    bool supplyRequests() const { return supplyRequests_; }
    bool photos() const { return photos_; }
    const QSet<int> &operatingDays() const { return operatingDays_; }

    bool isOperatingDay(const QDate &date) const { return operatingDays_.contains(date.dayOfWeek()); }
    bool operator==(const SchoolModules &other) const = default;

private:
    SchoolModules() = default;
    bool billing_ = false;
    bool messages_ = false;
    bool supplyRequests_ = false;
    bool photos_ = true;
    QSet<int> operatingDays_{1, 2, 3, 4, 5};
};

// "yyyy-MM-dd" from the date's own year, month and day.
QString dayKey(const QDate &date);

bool isSchoolDay(const QDate &date, const SchoolModules &modules, const QSet<QString> &holidays);

// The day keys of holiday rows ({"start_date", "end_date"}): every day from
// the start while not after the end, stepped by calendar day so a daylight
// saving change never skips or repeats a day. Throws on a missing or
// unreadable date.
QSet<QString> holidayDayKeys(const QJsonArray &rows);

} // namespace zumbel
