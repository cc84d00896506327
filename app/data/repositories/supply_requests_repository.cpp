/*
 * Reads a child's open supply requests, sends new ones and marks them fulfilled. Sending is built
 * to be repeated: ids come from the caller, the rows go as one insert, and a duplicate id makes it
 * fall back to inserting row by row. Requests the new ones replace are closed only once the new
 * ones are stored. The DataWrite report taken at the start of sending covers that closing step
 * too.
 */
#include "app/data/repositories/supply_requests_repository.h"

#include "app/core/sync/duplicate_id.h"
#include "app/data/models/record_reading.h"
#include "app/data/repositories/query_rows.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zumbel {

using record_reading::textOrNull;

namespace {

const QString kRequests = QStringLiteral("supply_requests");

} // namespace

SupplyRequestsRepository::SupplyRequestsRepository(platform::backend::BackendClient &client, DataWrites writes)
    : client_(&client), writes_(std::move(writes))
{
}

QCoro::Task<QList<SupplyRequest>> SupplyRequestsRepository::getOpenRequests(QString childId)
{
    auto read = fetchRows(client_->from(kRequests)
                              .select()
                              .eq(QStringLiteral("child_id"), childId)
                              .eq(QStringLiteral("is_fulfilled"), false)
                              .order(QStringLiteral("created_at")));
    const QJsonArray rows = co_await std::move(read);
    QList<SupplyRequest> requests;
    for (const QJsonValue &row : rows)
        requests << SupplyRequest::fromMap(row.toObject());
    co_return requests;
}

QCoro::Task<void> SupplyRequestsRepository::sendRequests(QString schoolId, QString childId, QList<NewRequest> requests,
                                                         QStringList replaced)
{
    const auto reported = writes_.reporting(DataWrite::supplyRequestSent);
    const auto user = client_->auth().user();
    QJsonArray rows;
    // The custom text is passed on only when the item is other; text left over from an earlier
    // choice is dropped for the remaining items. Without a signed-in user requested_by goes as
    // null, and accepting that is left to the backend.
    for (const NewRequest &request : requests)
        rows.append(QJsonObject{{QStringLiteral("id"), request.id},
                                {QStringLiteral("school_id"), schoolId},
                                {QStringLiteral("child_id"), childId},
                                {QStringLiteral("requested_by"), user ? QJsonValue(user->id) : QJsonValue()},
                                {QStringLiteral("item"), wireString(request.item)},
                                {QStringLiteral("custom_item"),
                                 textOrNull(request.item == SupplyItem::other ? request.customItem : std::nullopt)},
                                {QStringLiteral("notes"), textOrNull(request.notes)}});
    // Kept outside the try because the fallback has to await, which a catch handler does not
    // allow.
    std::exception_ptr failure;
    try {
        auto insert = client_->from(kRequests).insert(rows).execute();
        co_await std::move(insert);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        auto closing = closeReplaced(replaced);
        co_await std::move(closing);
        co_return;
    }
    // Only a duplicate id in this table leads to the fallback; a lost connection or a refusal goes
    // to the caller, with the replaced requests still open.
    if (!isDuplicateId(failure, kRequests))
        std::rethrow_exception(failure);
    // Some were stored by an earlier press, perhaps not all (more items may
    // be chosen now): one at a time, each one already there counting as sent.
    for (const QJsonValue &row : rows) {
        // Declared inside the loop so that one row's duplicate does not carry over to the next.
        // With r1 and r2 already stored and r3 new, r1 and r2 are passed over and r3 is inserted.
        // Another kind of failure stops at that row; rows inserted before it stay, and a further
        // press with the same ids counts them as sent.
        std::exception_ptr rowFailure;
        try {
            auto insert = client_->from(kRequests).insert(row).execute();
            co_await std::move(insert);
        } catch (...) {
            rowFailure = std::current_exception();
        }
        if (rowFailure && !isDuplicateId(rowFailure, kRequests))
            std::rethrow_exception(rowFailure);
    }
    // Reached only when each row is stored, now or earlier. Closing first could leave the child
    // with neither the old nor the new requests open if the insert then failed.
    auto closing = closeReplaced(replaced);
    co_await std::move(closing);
}

QCoro::Task<void> SupplyRequestsRepository::closeReplaced(QStringList ids)
{
    if (ids.isEmpty())
        co_return;
    // Those never stored change nothing.
    const QJsonObject changes{{QStringLiteral("is_fulfilled"), true}};
    // Executed directly instead of through changedRows, because matching no row is a normal
    // outcome here and must not fail the send.
    auto update = client_->from(kRequests).update(changes).in(QStringLiteral("id"), ids).execute();
    co_await std::move(update);
}

QCoro::Task<void> SupplyRequestsRepository::markFulfilled(QString requestId)
{
    const auto reported = writes_.reporting(DataWrite::supplyRequestFulfilled);
    auto update = changedRows(client_->from(kRequests)
                                  .update(QJsonObject{{QStringLiteral("is_fulfilled"), true}})
                                  .eq(QStringLiteral("id"), requestId));
    co_await std::move(update);
}

} // namespace zumbel
