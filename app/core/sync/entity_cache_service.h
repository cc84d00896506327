// Local JSON copies of what the application read from the backend, so a read
// that fails offline can answer with the last copy. Documents are addressed
// by entity type and row id and grouped by an optional scope key.
#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zumbel {

class AppDatabase;
class OfflineWatch;

class EntityCacheService {
public:
    // offline, when given, tells the reads through the copies when to answer
    // from them at once.
    explicit EntityCacheService(AppDatabase &database, std::shared_ptr<OfflineWatch> offline = {});

    // Null without one.
    OfflineWatch *offlineWatch() const { return offline_.get(); }

    // Nothing when there is no entry or its payload is not a JSON object.
    QCoro::Task<std::optional<QJsonObject>> get(QString entityType, QString rowId);

    // Inserts or replaces the entry. A scoped write moves the entry into that
    // scope; a write without a scope keeps the scope the entry already has, so
    // reading one row does not drop it from the lists it was cached for.
    QCoro::Task<void> put(QString entityType, QString rowId, QJsonObject document,
                          std::optional<QString> scopeKey = std::nullopt);

    // Newest write first; only entries of scopeKey when given (all scopes and
    // none otherwise); at most limit when given. Undecodable entries are skipped.
    QCoro::Task<QList<QJsonObject>> list(QString entityType, std::optional<QString> scopeKey = std::nullopt,
                                         std::optional<int> limit = std::nullopt);

    // Writes every item in one transaction (or, when empty, nothing at all).
    // idOf runs on the database thread, so it must only read the item; a
    // throw from it fails the call with nothing written.
    QCoro::Task<void> putMany(QString entityType, QJsonArray items, std::function<QString(const QJsonValue &)> idOf,
                              std::optional<QString> scopeKey = std::nullopt);

    // Deletes every entry of the type, whatever its scope.
    QCoro::Task<void> clear(QString entityType);

    // The usual id function: the item's "id" field, which must be text.
    static QString idField(const QJsonValue &item);

private:
    AppDatabase *db_;
    std::shared_ptr<OfflineWatch> offline_;
};

} // namespace zumbel
