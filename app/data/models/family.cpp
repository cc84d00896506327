/*
 * Builds a family from a `families` row and adds head counts in a second step. fromMap does not
 * set the counts, so call withCounts on its result where they are needed.
 */
#include "app/data/models/family.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

Family::Family(Fields fields) : f_(std::move(fields)) { }

Family Family::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("families"));
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    f.schoolId = r.string(QStringLiteral("school_id"));
    f.displayName = r.string(QStringLiteral("display_name"));
    f.notes = r.optString(QStringLiteral("notes"));
    f.inviteCode = r.optString(QStringLiteral("invite_code"));
    f.debtorCode = r.optString(QStringLiteral("debtor_code"));
    f.createdAt = r.instant(QStringLiteral("created_at"));
    return Family(std::move(f));
}

Family Family::withCounts(int childCount, int parentCount) const
{
    // Works on a copy, so the family it is called on keeps its old counts.
    Fields f = f_;
    f.childCount = childCount;
    f.parentCount = parentCount;
    return Family(std::move(f));
}

} // namespace zumbel
