/*
 * Reads message threads and their messages from the backend, with the entity cache as fallback,
 * and sends messages and new threads. Online reads look up names in separate requests and write
 * child names into the cached threads and sender names into the cached messages, where the offline
 * path finds them. They also pass the rows to ids_, which settles creates whose outcome was
 * unknown. Sending takes its ids from the same object, so a repeated press meets the row it made
 * before. A new thread is stored in several steps, and its first message comes last because that
 * row marks the thread as complete.
 */
#include "app/data/repositories/message_repository.h"

#include "app/data/models/record_reading.h"
#include "app/data/repositories/query_rows.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"
#include "platform/core/stored_with_earlier_values.h"
#include "platform/core/uuid.h"

#include <QJsonArray>
#include <algorithm>

namespace zumbel {

using platform::backend::BackendClient;
using platform::backend::Condition;
using platform::backend::QueryBuilder;
using platform::core::debugLog;
using platform::core::errorText;
using platform::core::JsonReader;

namespace {

const QString kThreads = QStringLiteral("message_threads");
// Serves as table name, cache type, key of the messages nested in a thread row, and part name for
// the first message's id. Changing it changes all four.
const QString kMessages = QStringLiteral("messages");
// Shared by the nested read, the single thread's read and the insert's answer, so Message::fromRow
// meets the same columns from the last two and cached messages have them too.
const QString kMessageColumns = QStringLiteral("id, thread_id, sender_id, body, read_at, created_at");
// These two keys exist only in cached documents; they are never requested from the backend or sent
// to it.
const QString kChildName = QStringLiteral("__child_name");
const QString kSenderName = QStringLiteral("__sender_name");

QString schoolScope(const QString &id)
{
    return QStringLiteral("school:") + id;
}
QString threadScope(const QString &id)
{
    return QStringLiteral("thread:") + id;
}

// Keeps the order of the rows and any repeated values; a caller that needs distinct ones has to
// filter them, as createThreadSteps does.
QStringList textColumn(const QJsonArray &rows, const QString &column, const QString &table)
{
    QStringList values;
    for (const QJsonValue &row : rows)
        values.append(JsonReader(row.toObject(), table).string(column));
    return values;
}

// A null and a missing child_id both give no value, which is how a thread about no particular
// child is recognised.
std::optional<QString> childIdOf(const QJsonObject &thread)
{
    const QJsonValue value = thread.value(QStringLiteral("child_id"));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// An unknown name is written as an explicit null, and the cache readers treat that as no name.
QJsonValue nameOrNull(const QHash<QString, QString> &names, const QString &id)
{
    const auto found = names.constFind(id);
    return found == names.cend() ? QJsonValue(QJsonValue::Null) : QJsonValue(*found);
}

std::optional<QString> nameOf(const QHash<QString, QString> &names, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    const auto found = names.constFind(*id);
    return found == names.cend() ? std::nullopt : std::optional(*found);
}

} // namespace

// client is kept as a plain pointer and must outlive the repository and its running tasks.
MessageRepository::MessageRepository(BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                                     DataWrites writes)
    : client_(&client), cache_(std::move(cache)), writes_(std::move(writes))
{
}

// ---- Names -----------------------------------------------------------------------

QCoro::Task<QHash<QString, QString>> MessageRepository::resolveNames(QSet<QString> userIds)
{
    QHash<QString, QString> names;
    // Nobody to look up, so no request is made with an empty list.
    if (userIds.isEmpty())
        co_return names;
    try {
        auto read = fetchRows(client_->from(QStringLiteral("user_profiles"))
                                  .select(QStringLiteral("id, full_name"))
                                  .in(QStringLiteral("id"), QStringList(userIds.begin(), userIds.end())));
        const QJsonArray rows = co_await std::move(read);
        for (const QJsonValue &row : rows) {
            const JsonReader reader(row.toObject(), QStringLiteral("user_profiles"));
            // A profile without a full name gets "User", while an id for which no profile came
            // back is simply absent from the map. Callers see these as two different cases.
            names.insert(reader.string(QStringLiteral("id")),
                         reader.optString(QStringLiteral("full_name")).value_or(QStringLiteral("User")));
        }
    } catch (...) {
        // Names are an addition to the messages, so a failed lookup must not fail the read or send
        // it belongs to. The map is emptied so that a failure halfway through the rows leaves no
        // partial set.
        names.clear();
    }
    co_return names;
}

// Follows resolveNames in turning a failure into an empty map, so threads are still listed when
// the children cannot be read.
QCoro::Task<QHash<QString, QString>> MessageRepository::resolveChildNames(QSet<QString> childIds)
{
    QHash<QString, QString> names;
    if (childIds.isEmpty())
        co_return names;
    try {
        auto read = fetchRows(client_->from(QStringLiteral("children"))
                                  .select(QStringLiteral("id, first_name, last_name"))
                                  .in(QStringLiteral("id"), QStringList(childIds.begin(), childIds.end())));
        const QJsonArray rows = co_await std::move(read);
        for (const QJsonValue &row : rows) {
            const JsonReader reader(row.toObject(), QStringLiteral("children"));
            names.insert(reader.string(QStringLiteral("id")),
                         reader.string(QStringLiteral("first_name")) + QLatin1Char(' ') +
                             reader.string(QStringLiteral("last_name")));
        }
    } catch (...) {
        names.clear();
    }
    co_return names;
}

// ---- Threads -----------------------------------------------------------------------

QCoro::Task<QList<MessageThread>> MessageRepository::fetchThreads(QString schoolId, QString userId,
                                                                  std::optional<QString> classId)
{
    std::exception_ptr failure;
    // Whatever the online path throws leads to the cache, including a refusal or a failed cache
    // write after a good read. Only a failure of the cached read itself reaches the caller.
    try {
        auto online = fetchThreadsNetwork(schoolId, userId, classId);
        QList<MessageThread> threads = co_await std::move(online);
        co_return threads;
    } catch (...) {
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[Messages] fetchThreads offline → cache: ") + errorText(failure));
    auto cached = fetchThreadsFromCache(schoolId, userId, classId);
    QList<MessageThread> threads = co_await std::move(cached);
    co_return threads;
}

QCoro::Task<QList<MessageThread>> MessageRepository::fetchThreadsNetwork(QString schoolId, QString userId,
                                                                         std::optional<QString> classId)
{
    // Each thread arrives with its messages nested in it, so the senders can be collected below
    // without another request for the messages.
    QueryBuilder query = client_->from(kThreads)
                             .select(QStringLiteral("*, messages(") + kMessageColumns + QLatin1Char(')'))
                             .eq(QStringLiteral("school_id"), schoolId);
    // The class is matched through its children: their ids are read first and then used to narrow
    // the threads.
    if (classId) {
        auto childrenRead = fetchRows(client_->from(QStringLiteral("children"))
                                          .select(QStringLiteral("id"))
                                          .eq(QStringLiteral("class_id"), *classId)
                                          .eq(QStringLiteral("is_active"), true));
        const QJsonArray childRows = co_await std::move(childrenRead);
        const QStringList childIds = textColumn(childRows, QStringLiteral("id"), QStringLiteral("children"));
        QList<Condition> any;
        // A class without active children adds no list condition, which leaves only the threads
        // about no particular child.
        if (!childIds.isEmpty())
            any.append(Condition::in(QStringLiteral("child_id"), childIds));
        // Such threads pass every class filter. For a class with children a and b the query asks
        // for child_id in (a, b) or child_id null.
        any.append(Condition::is(QStringLiteral("child_id"), QJsonValue::Null));
        query.or_(any);
    }
    // The newest threads come first, so of 130 threads the 30 oldest are left out.
    query.order(QStringLiteral("created_at")).limit(100);
    auto read = fetchRows(query);
    const QJsonArray rows = co_await std::move(read);
    // Done right after the read, before a later step can throw, so that creates are settled even
    // if the cache write fails.
    ids_.seen(rows);
    // A thread stored in part is not settled by its own row but by its first message, which
    // createThread names as doneBy. The nested messages therefore have to be passed on as well.
    for (const QJsonValue &row : rows)
        ids_.seen(row.toObject().value(kMessages).toArray());

    // Sets, so that each person is asked for once however many messages they wrote.
    QSet<QString> senderIds;
    QSet<QString> childIds;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        for (const QJsonValue &message : row.value(kMessages).toArray()) {
            const QJsonValue sender = message.toObject().value(QStringLiteral("sender_id"));
            if (sender.isString())
                senderIds.insert(sender.toString());
        }
        if (const auto childId = childIdOf(row))
            childIds.insert(*childId);
    }
    auto namesRead = resolveNames(senderIds);
    const QHash<QString, QString> senderNames = co_await std::move(namesRead);
    auto childNamesRead = resolveChildNames(childIds);
    const QHash<QString, QString> childNames = co_await std::move(childNamesRead);

    QJsonArray documents;
    for (const QJsonValue &value : rows) {
        QJsonObject row = value.toObject();
        if (const auto childId = childIdOf(row))
            row.insert(kChildName, nameOrNull(childNames, *childId));
        documents.append(row);
    }
    // The scope is the school's with or without a class filter, because fetchThreadsFromCache
    // narrows by class itself.
    auto write = cache_->putMany(kThreads, documents, &EntityCacheService::idField, schoolScope(schoolId));
    co_await std::move(write);

    QList<MessageThread> threads;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        threads.append(MessageThread::fromRow(row, userId, senderNames, nameOf(childNames, childIdOf(row))));
    }
    co_return threads;
}

QCoro::Task<QList<MessageThread>> MessageRepository::fetchThreadsFromCache(QString schoolId, QString userId,
                                                                           std::optional<QString> classId)
{
    // The class's children as the class list last cached them.
    std::optional<QSet<QString>> classChildren;
    // Without a class the set stays unset and nothing is filtered. With a class whose children are
    // not cached it is set but empty, and then only threads without a child remain.
    if (classId) {
        auto childrenListed = cache_->list(QStringLiteral("children"), QStringLiteral("class:") + *classId);
        const QList<QJsonObject> children = co_await std::move(childrenListed);
        classChildren.emplace();
        for (const QJsonObject &child : children)
            classChildren->insert(child.value(QStringLiteral("id")).toString());
    }
    auto listed = cache_->list(kThreads, schoolScope(schoolId));
    const QList<QJsonObject> documents = co_await std::move(listed);
    QList<MessageThread> threads;
    for (const QJsonObject &document : documents) {
        const std::optional<QString> childId = childIdOf(document);
        // The same rule as online: with children a and b in the class, a thread about c is
        // dropped, while one about a or about no child stays.
        if (classChildren && childId && !classChildren->contains(*childId))
            continue;
        const std::optional<QString> childName = JsonReader(document, kThreads).optString(kChildName);
        // The sender map is empty because cached threads carry the child's name but no sender
        // names.
        threads.append(MessageThread::fromRow(document, userId, {}, childName));
    }
    co_return threads;
}

// ---- Messages --------------------------------------------------------------------

QCoro::Task<QList<Message>> MessageRepository::fetchMessages(QString threadId)
{
    std::exception_ptr failure;
    try {
        auto online = fetchMessagesNetwork(threadId);
        QList<Message> messages = co_await std::move(online);
        co_return messages;
    } catch (...) {
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[Messages] fetchMessages offline → cache: ") + errorText(failure));
    auto listed = cache_->list(kMessages, threadScope(threadId));
    const QList<QJsonObject> documents = co_await std::move(listed);
    QHash<QString, QString> names;
    // Rebuilds the name map from the documents themselves, as the names were stored beside each
    // message. A null name is skipped and the sender stays unnamed.
    for (const QJsonObject &document : documents) {
        const QJsonValue name = document.value(kSenderName);
        if (name.isString())
            names.insert(document.value(QStringLiteral("sender_id")).toString(), name.toString());
    }
    QList<Message> messages;
    for (const QJsonObject &document : documents)
        messages.append(Message::fromRow(document, names));
    // Oldest first, the order the online path returns. The sort is stable, so messages with equal
    // times keep the order in which the cache listed them.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message &a, const Message &b) { return a.createdAt() < b.createdAt(); });
    co_return messages;
}

QCoro::Task<QList<Message>> MessageRepository::fetchMessagesNetwork(QString threadId)
{
    // Newest first with the limit, so a long thread shows its latest messages.
    auto read = fetchRows(client_->from(kMessages)
                              .select(kMessageColumns)
                              .eq(QStringLiteral("thread_id"), threadId)
                              .order(QStringLiteral("created_at"))
                              .limit(500));
    const QJsonArray rows = co_await std::move(read);
    // Settles creates whose answer was lost: a message sent earlier that shows up here is known to
    // be stored.
    ids_.seen(rows);
    QSet<QString> senderIds;
    for (const QJsonValue &row : rows) {
        const QJsonValue sender = row.toObject().value(QStringLiteral("sender_id"));
        if (sender.isString())
            senderIds.insert(sender.toString());
    }
    auto namesRead = resolveNames(senderIds);
    const QHash<QString, QString> names = co_await std::move(namesRead);

    QJsonArray documents;
    for (const QJsonValue &value : rows) {
        QJsonObject row = value.toObject();
        row.insert(kSenderName, nameOrNull(names, row.value(QStringLiteral("sender_id")).toString()));
        documents.append(row);
    }
    auto write = cache_->putMany(kMessages, documents, &EntityCacheService::idField, threadScope(threadId));
    co_await std::move(write);

    QList<Message> messages;
    messages.reserve(rows.size());
    // The rows came newest first, so walking backwards returns the oldest first: three rows are
    // taken as 2, 1, 0. The index is signed, so with no rows it starts at -1 and the loop does not
    // run.
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        messages.append(Message::fromRow(rows[i].toObject(), names));
    co_return messages;
}

// The message returned is built from the stored row, not from the arguments. A failed send has no
// fallback here and reaches the caller.
QCoro::Task<Message> MessageRepository::sendMessage(QString body, QString senderId, QString threadId, QString createId)
{
    const auto reported = writes_.reporting(DataWrite::messageSent);
    // Holds no id on purpose of createRow, which adds the one belonging to createId.
    const QJsonObject row{{QStringLiteral("thread_id"), threadId},
                          {QStringLiteral("sender_id"), senderId},
                          {QStringLiteral("body"), body}};
    auto insert = ids_.createRow(*client_, kMessages, createId, row, kMessageColumns);
    const QJsonObject stored = co_await std::move(insert);
    // Cannot turn a stored message into a failed send, since resolveNames answers a failed lookup
    // with an empty map.
    auto namesRead = resolveNames(QSet<QString>{senderId});
    const QHash<QString, QString> names = co_await std::move(namesRead);
    co_return Message::fromRow(stored, names);
}

// Pressed again after a step failed, each step goes under the ids of the
// first press: the thread, its participants and its first message are made
// once, and a thread left without its message or guardians is completed.
QCoro::Task<MessageThread> MessageRepository::createThread(QString body, std::optional<QString> childId,
                                                           QString schoolId, QString senderId, QString subject,
                                                           QString createId)
{
    const auto reported = writes_.reporting(DataWrite::messageSent);
    const QJsonObject threadRow{{QStringLiteral("school_id"), schoolId},
                                {QStringLiteral("subject"), subject},
                                {QStringLiteral("child_id"), record_reading::textOrNull(childId)}};
    // A form opened anew continues an unsettled thread only with the same first message too.
    QJsonObject threadKey = threadRow;
    // The text belongs to the key only. threadRow, which is written to the thread table, stays
    // without it, and the text is stored as the first message.
    threadKey.insert(QStringLiteral("body"), body);
    const QString threadId = ids_.idFor(createId, kThreads, threadKey);
    // These are filled in by createThreadSteps through references, because they must tell how far
    // it came even when it throws. They stay valid since the steps are awaited before this
    // coroutine goes on.
    bool threadStored = false;
    std::exception_ptr failure, keptEarlier;
    try {
        auto steps = createThreadSteps(threadId, threadRow, body, childId, senderId, threadStored, keptEarlier);
        co_await std::move(steps);
    } catch (...) {
        failure = std::current_exception();
    }
    // A thread perhaps stored without its other rows is completed by a press of a form opened anew.
    ids_.finishedSteps(threadId, kThreads, threadKey, failure, threadStored, partId(threadId, kMessages));
    // Rethrown only after finishedSteps has recorded the outcome; thrown earlier, a form opened
    // anew would find nothing to continue and would start a second thread.
    if (failure)
        std::rethrow_exception(failure);
    // All steps are done at this point and the create was recorded without a failure, but some
    // stored values differ from this press's, and the caller has to learn that.
    if (keptEarlier)
        std::rethrow_exception(keptEarlier);

    // The stored child is the one asked for here: any difference has set keptEarlier and was
    // thrown above. The lookup itself cannot fail the call.
    std::optional<QString> childName;
    if (childId) {
        auto namesRead = resolveChildNames(QSet<QString>{*childId});
        const QHash<QString, QString> names = co_await std::move(namesRead);
        childName = nameOf(names, childId);
    }
    MessageThread::Fields fields;
    fields.id = threadId;
    fields.childName = childName;
    fields.subject = subject;
    co_return MessageThread(std::move(fields));
}

// Stores the thread, the sender's participation, the guardians' and then the first message, and
// goes on when a row is already there from an earlier press. The two reference parameters must
// stay alive until the task ends.
QCoro::Task<void> MessageRepository::createThreadSteps(QString threadId, QJsonObject threadRow, QString body,
                                                       std::optional<QString> childId, QString senderId,
                                                       bool &threadStored, std::exception_ptr &keptEarlier)
{
    QJsonObject newThread = threadRow;
    newThread.insert(QStringLiteral("id"), threadId);
    auto insert = ids_.storeRow(*client_, kThreads, newThread, QStringLiteral("id, child_id"));
    const OwnRow thread = co_await std::move(insert);
    // Set before any later step can throw, so that createThread can report the thread as existing
    // though incomplete.
    threadStored = true;
    // Kept with its earlier subject or child, the thread is still completed,
    // its guardians those of the child it was stored with.
    keptEarlier = thread.keptEarlier;
    const QJsonValue storedChild = thread.row.value(QStringLiteral("child_id"));
    const std::optional<QString> child = storedChild.isString() ? std::optional(storedChild.toString())
                                                                : std::optional<QString>();
    // storeRow can keep another device's child without setting keptEarlier, namely when an earlier
    // press had already sent the same child as this one. The difference is caught here by
    // comparing.
    if (child != childId && !keptEarlier)
        keptEarlier = std::make_exception_ptr(platform::core::StoredWithEarlierValues(kThreads, thread.row));

    // The sender has to stay at index 0, as the guardians' loop below starts at 1.
    QStringList members{senderId};
    if (child) {
        auto linksRead = fetchRows(client_->from(QStringLiteral("child_guardian_links"))
                                       .select(QStringLiteral("user_id"))
                                       .eq(QStringLiteral("child_id"), *child));
        const QJsonArray links = co_await std::move(linksRead);
        // A sender who is also a guardian, or a guardian linked twice, is listed once: sender s
        // with links s, g, g gives s, g.
        for (const QString &userId :
             textColumn(links, QStringLiteral("user_id"), QStringLiteral("child_guardian_links")))
            if (!members.contains(userId))
                members.append(userId);
    }
    // The sender first, on its own: the guardians' rows are allowed once the
    // sender takes part.
    const QString participants = QStringLiteral("message_thread_participants");
    // Participant ids are made anew on every press and cannot reveal a row stored before. This
    // unique key on thread and user does, so a repeated press adds no one twice.
    const QString participantKey = QStringLiteral("message_thread_participants_thread_id_user_id_key");
    const auto participantRow = [&threadId](const QString &userId) {
        return QJsonObject{{QStringLiteral("id"), platform::core::newUuidV4()},
                           {QStringLiteral("thread_id"), threadId},
                           {QStringLiteral("user_id"), userId}};
    };
    auto selfInsert = insertOwnRows(*client_, participants, QJsonArray{participantRow(senderId)}, participantKey);
    co_await std::move(selfInsert);
    if (members.size() > 1) {
        QJsonArray rows;
        for (qsizetype i = 1; i < members.size(); ++i)
            rows.append(participantRow(members[i]));
        auto guardiansInsert = insertOwnRows(*client_, participants, rows, participantKey);
        co_await std::move(guardiansInsert);
    }

    // partId gives the same id on every press, and createThread passes the same expression as
    // doneBy. Both must change together, or a read showing this message would no longer settle the
    // thread.
    const QJsonObject first{{QStringLiteral("id"), partId(threadId, kMessages)},
                            {QStringLiteral("thread_id"), threadId},
                            {QStringLiteral("sender_id"), senderId},
                            {QStringLiteral("body"), body}};
    // Sent through storeRow because it remembers what each press sent, so a text edited between
    // two presses can replace the one stored first.
    auto messageInsert = ids_.storeRow(*client_, kMessages, first, QStringLiteral("id"));
    const OwnRow message = co_await std::move(messageInsert);
    // The first difference found is kept: one reported for the thread is not overwritten by one
    // for the message.
    if (!keptEarlier)
        keptEarlier = message.keptEarlier;
}

QCoro::Task<void> MessageRepository::markThreadRead(QString threadId, QString userId)
{
    const auto reported = writes_.reporting(DataWrite::threadRead);
    const QJsonObject changes{
        {QStringLiteral("read_at"), platform::core::formatUtcInstant(QDateTime::currentDateTimeUtc())}};
    // Touches only messages written by others that are still unread, so opening the thread again
    // does not move an earlier read time.
    auto update = client_->from(kMessages)
                      .update(changes)
                      .eq(QStringLiteral("thread_id"), threadId)
                      .neq(QStringLiteral("sender_id"), userId)
                      .is(QStringLiteral("read_at"), QJsonValue::Null)
                      .execute();
    co_await std::move(update);
}

QCoro::Task<void> MessageRepository::closeThread(QString threadId)
{
    auto task = setClosed(threadId, true);
    co_await std::move(task);
}

QCoro::Task<void> MessageRepository::reopenThread(QString threadId)
{
    auto task = setClosed(threadId, false);
    co_await std::move(task);
}

// Closing and reopening differ only in the flag, and both are reported as threadClosed. A failure
// goes to the caller; nothing is queued or cached.
QCoro::Task<void> MessageRepository::setClosed(QString threadId, bool closed)
{
    const auto reported = writes_.reporting(DataWrite::threadClosed);
    const QJsonObject changes{{QStringLiteral("is_closed"), closed}};
    auto update = changedRows(client_->from(kThreads).update(changes).eq(QStringLiteral("id"), threadId));
    co_await std::move(update);
}

} // namespace zumbel
