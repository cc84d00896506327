// An event of the school calendar (a `calendar_events` row).
#pragma once

#include "app/data/models/calendar_enums.h"

#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zumbel {

class CalendarEvent {
public:
    struct Fields {
        QString id{}; // empty until stored
        QString schoolId{};
        QString title{};
        std::optional<QString> description{};
        QDate startDate{};
        QDate endDate{};
        CalendarEventType eventType = CalendarEventType::other;
        CalendarEventScope scope = CalendarEventScope::schoolWide;
        QStringList targetClassIds{};
        std::optional<QString> color{}; // "#RRGGBB"
        bool isYearly = false; // repeats on the same month and day every year
    };

    explicit CalendarEvent(Fields fields);

    // The start is "start_date", else "event_date"; the end "end_date", else
    // the start's keys.
    static CalendarEvent fromMap(const QJsonObject &row);
    // The row written by create and update; never the id.
    QJsonObject toInsertMap() const;

    const QString &id() const { return f_.id; }
    const QString &schoolId() const { return f_.schoolId; }
    const QString &title() const { return f_.title; }
    const std::optional<QString> &description() const { return f_.description; }
    const QDate &startDate() const { return f_.startDate; }
    const QDate &endDate() const { return f_.endDate; }
    CalendarEventType eventType() const { return f_.eventType; }
    CalendarEventScope scope() const { return f_.scope; }
    const QStringList &targetClassIds() const { return f_.targetClassIds; }
    const std::optional<QString> &color() const { return f_.color; }
    bool isYearly() const { return f_.isYearly; }

    // The event's own colour when it is seven characters ending in six hex
    // digits (always opaque), else the colour of its type.
    QColor displayColor() const;

private:
    Fields f_;
};

} // namespace zumbel
