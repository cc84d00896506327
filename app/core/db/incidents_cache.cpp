#include "app/core/db/incidents_cache.h"

namespace zumbel {

using namespace platform::sqlite;

const TableDef &incidentsCacheDef()
{
    static const TableDef table(
        QStringLiteral("incidents_cache"),
        {
            ColumnDef{QStringLiteral("id"), QStringLiteral("id"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("child_id"), QStringLiteral("childId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("school_id"), QStringLiteral("schoolId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("class_id"), QStringLiteral("classId"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("severity"), QStringLiteral("severity"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("occurred_at"), QStringLiteral("occurredAt"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("description"), QStringLiteral("description"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("body_location"), QStringLiteral("bodyLocation"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("action_taken"), QStringLiteral("actionTaken"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("first_aid_given"), QStringLiteral("firstAidGiven"), ColumnType::Bool, false, QStringLiteral("0"), QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("witnessed_by"), QStringLiteral("witnessedBy"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("reported_by"), QStringLiteral("reportedBy"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("parent_notified_at"), QStringLiteral("parentNotifiedAt"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("updated_at"), QStringLiteral("updatedAt"), ColumnType::DateTime, false, std::nullopt, QString(), ClientDefault::Now, false},
        },
        {QStringLiteral("id")});
    return table;
}

IncidentsCacheData IncidentsCacheData::fromRow(const Row &row)
{
    IncidentsCacheData out;
    out.id = row.text(u"id");
    out.childId = row.text(u"child_id");
    out.schoolId = row.text(u"school_id");
    out.classId = row.optText(u"class_id");
    out.severity = row.text(u"severity");
    out.occurredAt = row.text(u"occurred_at");
    out.description = row.text(u"description");
    out.bodyLocation = row.optText(u"body_location");
    out.actionTaken = row.text(u"action_taken");
    out.firstAidGiven = row.boolean(u"first_aid_given");
    out.witnessedBy = row.optText(u"witnessed_by");
    out.reportedBy = row.text(u"reported_by");
    out.parentNotifiedAt = row.optText(u"parent_notified_at");
    out.updatedAt = row.dateTime(u"updated_at");
    return out;
}

InsertRecord IncidentsCacheCompanion::toRecord() const
{
    InsertRecord r;
    r.reserve(14);
    r.setIf(QStringLiteral("id"), id);
    r.setIf(QStringLiteral("child_id"), childId);
    r.setIf(QStringLiteral("school_id"), schoolId);
    r.setIf(QStringLiteral("class_id"), classId);
    r.setIf(QStringLiteral("severity"), severity);
    r.setIf(QStringLiteral("occurred_at"), occurredAt);
    r.setIf(QStringLiteral("description"), description);
    r.setIf(QStringLiteral("body_location"), bodyLocation);
    r.setIf(QStringLiteral("action_taken"), actionTaken);
    r.setIf(QStringLiteral("first_aid_given"), firstAidGiven);
    r.setIf(QStringLiteral("witnessed_by"), witnessedBy);
    r.setIf(QStringLiteral("reported_by"), reportedBy);
    r.setIf(QStringLiteral("parent_notified_at"), parentNotifiedAt);
    r.setIf(QStringLiteral("updated_at"), updatedAt);
    return r;
}

} // namespace zumbel
