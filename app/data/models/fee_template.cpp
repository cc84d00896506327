/*
 * Builds a fee template from its row, filling in defaults for optional columns. Whether a class is
 * set carries meaning: the tuition predicates of the class use it to tell the all-classes template
 * from one that replaces it.
 */
#include "app/data/models/fee_template.h"

#include "app/data/models/record_reading.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

FeeTemplate::FeeTemplate(Fields fields) : f_(std::move(fields)) { }

FeeTemplate FeeTemplate::fromMap(const QJsonObject &row)
{
    const QString table = QStringLiteral("fee_templates");
    const JsonReader r(row, table);
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    r.string(QStringLiteral("school_id"));
    // Has to stay unset when null, as isAllClassesTuition tests for exactly that.
    f.classId = r.optString(QStringLiteral("class_id"));
    if (const auto classes = r.optObject(QStringLiteral("classes")))
        f.className = JsonReader(*classes, table + QStringLiteral(".classes")).optString(QStringLiteral("name"));
    f.name = r.string(QStringLiteral("name"));
    f.baseAmount = r.number(QStringLiteral("base_amount"));
    f.type = feeTypeFromString(r.optString(QStringLiteral("type")));
    f.category = feeCategoryFromString(r.optString(QStringLiteral("category")));
    // The two flags default in opposite directions: a row silent on both gives a template without
    // sibling discount that is active.
    f.applySiblingDiscount = r.optBoolean(QStringLiteral("apply_sibling_discount")).value_or(false);
    f.isActive = r.optBoolean(QStringLiteral("is_active")).value_or(true);
    record_reading::dateTimeAsWritten(r, QStringLiteral("created_at"));
    return FeeTemplate(std::move(f));
}

} // namespace zumbel
