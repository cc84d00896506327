/*
 * Remembers where a daily log went when its id changed and follows that trail later. Each move is
 * one entity_cache row, filed under its own entity type and the old id, with the new id as its
 * JSON payload. Moves can chain, so a lookup steps from note to note until no further one applies.
 */
#include "app/core/db/daily_log_moves.h"

#include "app/core/db/entity_cache.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QDateTime>
#include <QJsonObject>

namespace zumbel {

using namespace platform::sqlite;

namespace {

const QString kMoved = QStringLiteral("daily_log_moved");

} // namespace

void recordDailyLogMove(Connection &c, const QString &fromId, const QString &toId)
{
    // A move onto itself would leave a note that leads nowhere.
    if (fromId == toId)
        return;
    EntityCacheCompanion row;
    row.entityType = kMoved;
    row.rowId = fromId;
    row.payloadJson = QString::fromUtf8(platform::core::toJsonText(QJsonObject{{QStringLiteral("id"), toId}}));
    row.scopeKey = std::optional<QString>();
    row.updatedAt = QDateTime::currentDateTime();
    // The table is keyed by type and row id, so a second move of the same id replaces the first
    // note.
    c.insertOnConflictUpdate(entityCacheDef(), row.toRecord());
}

QString currentDailyLogId(Connection &c, const QString &id)
{
    // With notes A to B and B to C, asking for A reads two notes, finds none for C and returns C;
    // an id without a note comes back unchanged.
    QString current = id;
    // A log moves at most once per fold; the bound only guards against a cycle.
    for (int hop = 0; hop < 8; ++hop) {
        const auto rows = c.select(
            entityCacheDef(),
            Query(Filter::eq(QStringLiteral("entity_type"), kMoved) && Filter::eq(QStringLiteral("row_id"), current)));
        if (rows.empty())
            break;
        QString next;
        try {
            next = platform::core::parseJsonText(EntityCacheData::fromRow(rows.front()).payloadJson.toUtf8())
                       .toObject()
                       .value(QStringLiteral("id"))
                       .toString();
        } catch (const platform::core::DecodeError &) {
            break; // an unreadable note: keep the id as it is
        }
        // A payload with no text under id gives an empty string here, which ends the walk at the
        // last good id.
        if (next.isEmpty() || next == current)
            break;
        current = next;
    }
    return current;
}

} // namespace zumbel
