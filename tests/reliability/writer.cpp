/*
 * Plays one device of the harness as its own process: it reads JSON commands from stdin, one a
 * line, carries each out through the program's real repositories, outbox and sync worker, and
 * answers with one JSON line on stdout. Server cuts the input into commands and runs them strictly
 * one after another; Writer owns the client, database and repositories and turns an action into
 * calls on them. Journal keeps a file of what was about to be written and how each action ended,
 * synced to disk line by line. runWriter() ties them together: sign in first, then say ready, then
 * take commands until "finish" or the end of the input.
 */
#include "tests/reliability/writer.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/db/app_database.h"
#include "app/core/sync/entity_cache_service.h"
#include "app/core/sync/outbox_service.h"
#include "app/core/sync/own_day_writes.h"
#include "app/core/sync/sync_worker.h"
#include "app/data/repositories/daily_log_repository.h"
#include "app/data/repositories/incident_repository.h"
#include "app/data/repositories/message_repository.h"
#include "app/features/incidents/incident_submission.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/core/errors.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "tests/reliability/script.h"
#include "tests/support/run_task.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace zumbel::reliability {

using platform::desktop::ConnectionType;

namespace {

// runWriter() fills this by position, so a field added or moved here must be moved in its list
// too. Neighbouring strings would otherwise swap without a compile error.
struct Settings {
    QString api;
    QString key;
    QString dir;
    QString journal;
    QString email;
    QString password;
    QString schoolId;
    QString classId;
    // The order carries meaning: the "child" and "others" numbers of an action are indices into
    // this list.
    QStringList children;
    QString threadId;
    QDate date;
};

// Handed to the daily-log repository as the step to run before a write. It holds the worker weakly
// while idle and locks it for the length of the drain, so the worker cannot go away in the middle;
// with the worker gone it ends at once.
QCoro::Task<void> drainBefore(std::weak_ptr<SyncWorker> weak)
{
    if (auto worker = weak.lock()) {
        auto draining = worker->drainBeforeWrite();
        co_await std::move(draining);
    }
}

// An append-only file of JSON lines. Opening with O_APPEND keeps the lines of an earlier run of
// the writer, so a restart adds to the same record.
class Journal {
public:
    explicit Journal(const QString &path)
        : fd_(::open(path.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT, 0644))
    {
        // Throwing from the constructor means the destructor does not run, so close() is not
        // called on a descriptor that was never opened.
        if (fd_ < 0)
            throw std::runtime_error("cannot open the journal");
    }
    ~Journal() { ::close(fd_); }
    void append(const QJsonObject &line)
    {
        // Compact JSON escapes line breaks inside strings, so the only raw newline is the one
        // added here and each line holds one whole object.
        const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        // A short write counts as a failure too. Only after fsync() has succeeded does append()
        // return, so a caller can start the journaled write knowing that its line is down.
        if (::write(fd_, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd_) != 0)
            throw std::runtime_error("cannot write the journal");
    }

private:
    // Owned by this object and closed by its destructor. Pass a Journal by reference or pointer,
    // since a copy would close the same descriptor twice.
    int fd_;
};

// The device itself: perform() runs one scripted action, and the other public methods set its
// surroundings or ask about its queue. Callbacks given to its parts capture this, so it must stay
// where it was built.
class Writer {
public:
    explicit Writer(Settings s) : s_(std::move(s))
    {
        // Builds the parts in the order of their needs: the outbox on the database, the worker on
        // both and the client, the repositories last. Nothing is sent yet; signing in and starting
        // the worker are left to start().
        platform::backend::BackendOptions options;
        options.url = QUrl(s_.api);
        options.publishableKey = s_.key;
        // Short, so that a stalled request counts as unreachable soon.
        options.transferTimeout = std::chrono::milliseconds(1500);
        platform::backend::BackendClient::Services services;
        services.preferences = std::make_shared<platform::backend::MemoryPreferencesStore>();
        services.secrets = std::make_shared<platform::backend::MemorySecretStore>();
        client_ = std::make_unique<platform::backend::BackendClient>(options, services);
        connectivity_ = std::make_shared<platform::desktop::FakeConnectivitySource>();
        database_ = std::make_shared<AppDatabase>(s_.dir);
        // The clock can be set back (a fault of its own): queue order must not follow it.
        // Each write queued as the signed-in account's, as the program queues it.
        outbox_ = std::make_shared<OutboxService>(
            *database_, [this] { return QDateTime::currentDateTime().addSecs(clockOffset_); },
            [this]() -> std::optional<QString> {
                // An empty account id is turned into no account at all, so the outbox never gets
                // an empty string as an owner.
                const QString account = sessionAccountId(*client_);
                return account.isEmpty() ? std::nullopt : std::optional<QString>(account);
            });
        cache_ = std::make_shared<EntityCacheService>(*database_);
        worker_ = std::make_shared<SyncWorker>(database_, outbox_, *client_, connectivity_);
        // One record of the device's writes of a day, as the program shares it.
        auto own = std::make_shared<OwnDayWrites>();
        // The worker and the daily-log repository must hold the same record, so it is given to
        // both: here, and as the last argument of logs_ below.
        worker_->forgetUnlandedIn(own);
        // Reads step_ and counter_ when an id is asked for, not now. In step 7 the first id is
        // stepId(school, 7, 0) and the next stepId(school, 7, 1), whether the daily logs or the
        // incidents ask, since both get this function.
        auto ids = [this] { return stepId(s_.schoolId, step_, counter_++); };
        // Weak, so that the function kept by the repository does not keep the worker alive.
        std::weak_ptr<SyncWorker> weak = worker_;
        logs_ = std::make_unique<DailyLogRepository>(
            *client_, database_, outbox_, ids, [weak] { return drainBefore(weak); }, DataWrites(), nullptr, own);
        incidents_ = std::make_unique<IncidentsRepository>(*client_, database_, outbox_, cache_, ids);
        messages_ = std::make_unique<MessageRepository>(*client_, cache_);
    }

    // Blocks until signed in, and must run before the first command: the worker starts only once
    // there is a session for it to send with.
    void start()
    {
        // The client is started before its auth() is used to sign in.
        test::runTask(client_->start());
        // The harness starts the writer while the backend can be reached.
        for (int attempt = 0;; ++attempt) {
            try {
                test::runTask(client_->auth().signInWithPassword(s_.email, s_.password));
                break;
            } catch (const std::exception &) {
                // Attempts count from 0 to 20, so there are 21 tries with 20 pauses of 200 ms,
                // four seconds of waiting besides the tries themselves. The last failure goes on
                // to the caller.
                if (attempt == 20)
                    throw;
                QThread::msleep(200);
            }
        }
        worker_->start();
    }

    // Runs one action and reports how it ended. The action is taken by value because the coroutine
    // outlives the caller's copy. An exception from any branch does not leave here: it becomes a
    // "refused" result with its text.
    QCoro::Task<QJsonObject> perform(QJsonObject action)
    {
        // Set before anything can ask for an id. Starting the count anew at each step makes the
        // ids depend on the step alone, so that deleteEntry() can work out an id again later.
        step_ = action.value("step").toInt();
        counter_ = 0;
        const QString kind = action.value("do").toString();
        QJsonObject result{{"step", step_}, {"result", "done"}};
        try {
            if (kind == QLatin1String("save") || kind == QLatin1String("edit") || kind == QLatin1String("present") ||
                kind == QLatin1String("absent")) {
                // Two stages: changeOf() works out what differs from the day as shown, then
                // write() journals and sends it.
                auto changing = changeOf(action);
                const DayChange change = co_await std::move(changing);
                auto writing = write(change, result);
                co_await std::move(writing);
            } else if (kind == QLatin1String("all-present")) {
                auto marking = allPresent(action, result);
                co_await std::move(marking);
            } else if (kind == QLatin1String("add")) {
                auto adding = addEntry(action);
                const std::optional<QString> id = co_await std::move(adding);
                // Without a log for the child there is nothing to attach an entry to, so the step
                // is reported as skipped rather than refused.
                if (id)
                    result.insert("id", *id);
                else
                    result.insert("result", "skipped");
            } else if (kind == QLatin1String("delete")) {
                auto removing = deleteEntry(action);
                co_await std::move(removing);
            } else if (kind == QLatin1String("incident")) {
                auto reporting = report(action, result);
                co_await std::move(reporting);
            } else if (kind == QLatin1String("message")) {
                const auto user = client_->auth().user();
                // The id comes from "intent", not from this step's counter. A message begun at
                // step 5 and pressed again at step 9 goes out both times under messageId(school,
                // 5), so the second press names the same message.
                auto sending = messages_->sendMessage(action.value("text").toString(), user ? user->id : QString(),
                                                      s_.threadId,
                                                      messageId(s_.schoolId, action.value("intent").toInt()));
                const Message sent = co_await std::move(sending);
                result.insert("id", sent.id());
            } else if (kind == QLatin1String("thread")) {
                const auto user = client_->auth().user();
                auto creating = messages_->createThread(action.value("body").toString(), std::nullopt, s_.schoolId,
                                                        user ? user->id : QString(), action.value("subject").toString(),
                                                        threadId(s_.schoolId, action.value("intent").toInt()));
                const MessageThread thread = co_await std::move(creating);
                result.insert("id", thread.id());
            } else if (kind == QLatin1String("read")) {
                auto reading = read();
                const QJsonArray entries = co_await std::move(reading);
                result.insert("entries", entries);
            }
        } catch (const std::exception &e) {
            // Replaces the "done" set at the start. Keys a branch has already added stay, so a
            // failed "all-present" still tells what became of each mark.
            result.insert("result", "refused");
            result.insert("error", platform::core::errorText(e));
        }
        co_return result;
    }

    // Adds up over calls: 3600 twice leaves the clock two hours back. Only the clock handed to the
    // outbox is moved, not the system's.
    void setClockBack(qint64 seconds) { clockOffset_ -= seconds; }
    // Not owned. It must be set before the first action that changes a day, because write() and
    // allPresent() use it without a check, and it must outlive this object.
    void setJournal(Journal *journal) { journal_ = journal; }

    // Whether the outbox holds an operation (set aside or not) for the row,
    // or, for an empty id, any daily-log write.
    QCoro::Task<bool> pending(QString rowId)
    {
        // An empty id widens the question from one row to the whole "daily_log" entity.
        if (rowId.isEmpty()) {
            auto logs = outbox_->hasPending({QStringLiteral("daily_log")});
            const bool waiting = co_await std::move(logs);
            co_return waiting;
        }
        auto look = database_->database().run([rowId](platform::sqlite::Connection &c) {
            return c.count(pendingOperationsDef(), platform::sqlite::Filter::eq(QStringLiteral("row_id"), rowId));
        });
        const qint64 count = co_await std::move(look);
        co_return count > 0;
    }

    // Changes only what the connectivity source reports. The client keeps its address and
    // settings, so whether requests get through is decided elsewhere.
    void setOnline(bool online)
    {
        connectivity_->setTypes(online ? platform::desktop::ConnectionTypes{ConnectionType::Wifi}
                                       : platform::desktop::ConnectionTypes{ConnectionType::None});
    }

    // Connection up, drains until nothing is left to send, and lists what the
    // outbox still holds.
    QCoro::Task<QJsonObject> finish()
    {
        // Down first, so that going up is a change even when the source already reported a
        // connection.
        setOnline(false);
        setOnline(true);
        // A write refused at every drain holds the queue until its fifth
        // refusal, and several may stand in a row: a drain that counts one
        // is progress. Twelve drains in a row without any end the wait.
        std::optional<std::pair<qint64, int>> head;
        // Progress is judged by the head of the queue, as its id and attempt count. If (8, 2)
        // becomes (8, 3) or (9, 0) after a drain, idle returns to 0; if it stays (8, 2), idle
        // grows by one. The first pass has no earlier head to match and so counts as progress.
        for (int idle = 0; idle < 12;) {
            // Lets a drain that is already under way end before asking for another. The sleep
            // gives control back to the event loop, without which that drain could not move on.
            while (worker_->running()) {
                auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
                co_await std::move(pause);
            }
            auto draining = worker_->drain();
            co_await std::move(draining);
            auto next = outbox_->nextPending();
            const std::optional<PendingOperation> left = co_await std::move(next);
            if (!left)
                break;
            const std::pair<qint64, int> now{left->id, left->attemptCount};
            idle = head == now ? idle + 1 : 0;
            head = now;
        }
        // Read without a filter, so operations set aside are listed too, with their attempts and
        // last error.
        auto rows = database_->database().run([](platform::sqlite::Connection &c) {
            QJsonArray list;
            for (const auto &row : c.select(pendingOperationsDef())) {
                const PendingOperation op = PendingOperation::fromRow(row);
                list.append(QJsonObject{{"entity", op.entity},
                                        {"operation", op.operation},
                                        {"row_id", op.rowId},
                                        {"attempts", op.attemptCount},
                                        {"set_aside", op.deadLettered},
                                        {"error", op.lastError.value_or(QString())}});
            }
            return list;
        });
        const QJsonArray outbox = co_await std::move(rows);
        // The database is closed only after the list has been read. No other action can follow,
        // and Server ends the program after this answer.
        auto closing = database_->close();
        co_await std::move(closing);
        co_return QJsonObject{{"outbox", outbox}};
    }

private:
    // A missing key counts as index 0, the first child, and an index outside the list gives an
    // empty id.
    QString child(const QJsonObject &action, const char *key = "child") const
    {
        return s_.children.value(action.value(QLatin1String(key)).toInt());
    }

    // The child's day as this device shows it: the answer of its last write
    // of it, else the day's list as read (the local copy while offline).
    QCoro::Task<std::optional<DailyLog>> shownOf(QString childId)
    {
        // The day is read only for a child not yet known. A child without a log is not remembered,
        // so the next call for her reads the list again.
        if (!shown_.contains(childId)) {
            auto reading = logs_->getLogsForClass(s_.classId, s_.date);
            const QList<DailyLog> day = co_await std::move(reading);
            // emplace() leaves an entry that is already there alone. If child A was written
            // earlier in this run and child B is looked up now, A keeps the answer of her write
            // even though the list holds her too.
            for (const DailyLog &log : day)
                shown_.emplace(log.childId(), log);
        }
        const auto found = shown_.find(childId);
        if (found != shown_.end())
            co_return std::optional<DailyLog>(found->second);
        co_return std::nullopt;
    }

    // The change an action makes over the day as shown: a save from the
    // editor (its presence and fields; absent, the attendance alone), an
    // edit from an editor opened on a list that showed no log, a mark.
    QCoro::Task<DayChange> changeOf(QJsonObject a)
    {
        const QString childId = child(a);
        const QString kind = a.value("do").toString();
        std::optional<DailyLog> shown;
        // For an "edit" shown stays empty even if the day has a log, which is what makes it an
        // edit from an editor that saw none.
        if (kind != QLatin1String("edit")) {
            auto looking = shownOf(childId);
            shown = co_await std::move(looking);
        }
        // A save with "is_present" false takes the same way out as an absent mark, before any of
        // its fields are looked at.
        const bool absent = kind == QLatin1String("absent") ||
            (kind == QLatin1String("save") && !a.value("is_present").toBool());
        if (absent)
            co_return DailyLogRepository::absentOver(childId, s_.classId, s_.date, s_.schoolId, shown);
        DayChange change = DailyLogRepository::presentOver(childId, s_.classId, s_.date, s_.schoolId, shown);
        // The editor stamps an arrival only on a child it opened without a log.
        if (shown && kind == QLatin1String("save")) {
            // The key goes from both sides, so that no start value is left behind for a column the
            // change no longer writes.
            change.to.remove(QStringLiteral("arrival_time"));
            change.from.remove(QStringLiteral("arrival_time"));
        }
        QJsonObject fields;
        if (kind == QLatin1String("edit")) {
            fields = a.value("fields").toObject();
        } else if (kind == QLatin1String("present")) {
            // A present mark carries a mood only when the script gave a number; otherwise fields
            // stays empty and only the presence is changed.
            if (a.value("arrival_mood").isDouble())
                fields.insert("arrival_mood", wireString(ArrivalMood(a.value("arrival_mood").toInt())));
        } else {
            // Turns the script's number into the enum's wire string. The tag passes the enum type,
            // which could not be deduced from the key. A value that is no number becomes an
            // explicit null, so the column is still part of the save.
            const auto wire = [&](const char *key, auto tag) {
                using E = typename decltype(tag)::type;
                return a.value(key).isDouble() ? QJsonValue(wireString(E(a.value(key).toInt()))) : QJsonValue();
            };
            // Moods and meals are in here whatever the action holds, as null if need be. The other
            // columns are copied as they are, and one missing from the action drops out, since
            // QJsonObject does not keep an undefined value.
            fields = QJsonObject{
                {"arrival_mood", wire("arrival_mood", std::type_identity<ArrivalMood>())},
                {"day_mood", wire("day_mood", std::type_identity<ArrivalMood>())},
                {"breakfast_status", wire("breakfast_status", std::type_identity<MealStatus>())},
                {"lunch_status", wire("lunch_status", std::type_identity<MealStatus>())},
                {"teacher_note", a.value("teacher_note")},
                {"nappy_pees", a.value("nappy_pees")},
                {"potty_pees", a.value("potty_pees")},
                {"sunscreen_applied", a.value("sunscreen_applied")},
            };
        }
        // Each field is set together with the value the device showed for it, which is the start
        // of that column's change. For an edit that is the value of a day without a log.
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
            change.set(it.key(), it.value(), shownDayValue(shown, it.key()));
        co_return change;
    }

    // Journals the change before it goes, so that one cut short is known too.
    QCoro::Task<void> write(DayChange change, QJsonObject &result)
    {
        // With nothing to change, no line is journaled and no write is begun; "unchanged" tells
        // the reader of the answer why there is no log id.
        if (change.isEmpty()) {
            result.insert("unchanged", true);
            co_return;
        }
        // Steps run one at a time: the starts journaled are the ones the write takes.
        change = logs_->withOwnStarts(std::move(change));
        journal_->append({{"step", step_}, {"change", change.payload()}});
        auto writing = logs_->changeDay(change);
        const DailyLogRepository::DayWrite written = co_await std::move(writing);
        // The answer becomes the day as shown, and the next change in this run starts from it. If
        // changeDay() throws, this is passed over and the earlier view stays.
        shown_.insert_or_assign(written.log.childId(), written.log);
        logIds_.insert(written.log.childId(), written.log.id());
        result.insert("log_id", written.log.id());
        result.insert("queued", written.queued);
        result.insert("kept", written.kept);
    }

    // "All present" on the day's children as shown, with a mark of one of
    // them racing it: begun just before the run (which then passes her by)
    // or just after (it waits for the run's write of her day). Every change
    // is journaled before any goes, with the starts each will take.
    QCoro::Task<void> allPresent(QJsonObject a, QJsonObject &result)
    {
        // Kept in the order of s_.children, so the index c below is the same number the script
        // uses for a child.
        QList<DailyLogRepository::Marking> marking;
        for (const QString &childId : std::as_const(s_.children)) {
            auto looking = shownOf(childId);
            const std::optional<DailyLog> shown = co_await std::move(looking);
            marking << DailyLogRepository::Marking{childId, shown};
        }
        // Taken before the racing mark can begin. Taken after it, the moment of the press given to
        // markAllPresent() would come later than a mark that has to count as newer.
        const quint64 pressed = logs_->ownWriteMark();
        const QJsonObject race = a.value("race").toObject();
        const bool raceFirst = race.value("first").toBool();
        std::optional<DayChange> raceChange;
        if (!race.isEmpty()) {
            auto changing = changeOf(race);
            DayChange change = co_await std::move(changing);
            // If the race would change nothing, raceChange stays empty and the run goes alone.
            if (!change.isEmpty())
                raceChange = logs_->withOwnStarts(std::move(change));
        }
        // -1 equals no index, so without a race no child is treated as the raced one.
        const int raced = race.isEmpty() ? -1 : race.value("child").toInt();
        QJsonObject changes;
        std::optional<DayChange> racedRun;
        for (int c = 0; c < marking.size(); ++c) {
            const DailyLogRepository::Marking &child = marking[c];
            DayChange change = DailyLogRepository::presentOver(child.childId, s_.classId, s_.date, s_.schoolId,
                                                               child.shown);
            if (change.isEmpty())
                continue;
            change = logs_->withOwnStarts(std::move(change));
            // Remembered even when the run is expected to pass her by, because both the
            // "raced_run" and the "race" entries below are made from it.
            if (c == raced)
                racedRun = change;
            // A presence chosen just before the run stands: it passes her by,
            // unless that mark was refused.
            if (c != raced || !raceFirst || !raceChange || !raceChange->to.contains(QStringLiteral("is_present")))
                changes.insert(QString::number(c), change.payload());
        }
        QJsonObject line{{"step", step_}, {"changes", changes}};
        // If the earlier mark is refused, the run does write her day after all. Its change is
        // therefore journaled under a key of its own, apart from the expected ones.
        if (racedRun && !changes.contains(QString::number(raced)))
            line.insert("raced_run", racedRun->payload());
        if (raceChange) {
            line.insert("race", raceChange->payload());
            // Begun after the run, the mark starts from what the run wrote
            // of her day, unless the run's write was refused.
            if (!raceFirst && racedRun) {
                // Say the run writes "is_present" true, and the mark writes the same column from a
                // shown false. The two differ, so over.own gets true as the device's own earlier
                // value. A column the mark does not write, or whose start already equals the run's
                // value, is left as it was.
                DayChange over = *raceChange;
                for (auto it = racedRun->to.constBegin(); it != racedRun->to.constEnd(); ++it)
                    if (over.to.contains(it.key()) && !sameDayValue(it.key(), it.value(), over.from.value(it.key())))
                        over.own.insert(it.key(), it.value());
                // Takes the place of the "race" inserted above. The form without the run's values
                // is kept as "race_alone", for the case that the run's write of her day was
                // refused.
                line.insert("race", over.payload());
                line.insert("race_alone", raceChange->payload());
            }
        }
        // One line for the run and the race together, down before either is begun.
        journal_->append(line);

        std::optional<QCoro::Task<DailyLogRepository::DayWrite>> racing;
        // A QCoro task runs from the call to its first suspension, so the order of these calls,
        // not of the awaits further down, decides which write begins first.
        if (raceChange && raceFirst)
            racing.emplace(logs_->changeDay(*raceChange));
        auto running = logs_->markAllPresent(s_.classId, s_.date, s_.schoolId, marking, pressed);
        if (raceChange && !raceFirst)
            racing.emplace(logs_->changeDay(*raceChange));
        QJsonObject marked;
        // Holds the run's failure until the racing mark has been awaited. The exception cannot be
        // dealt with inside the handler, since co_await is not allowed there.
        std::exception_ptr failure;
        try {
            const QList<DailyLogRepository::Marked> run = co_await std::move(running);
            for (int c = 0; c < run.size(); ++c) {
                const DailyLogRepository::Marked &child = run[c];
                if (child.written) {
                    // Only a child the run wrote gets a new view; one passed by or refused keeps
                    // the one she had.
                    shown_.insert_or_assign(child.written->log.childId(), child.written->log);
                    logIds_.insert(child.written->log.childId(), child.written->log.id());
                }
                marked.insert(
                    QString::number(c),
                    QJsonObject{{"refused", bool(child.failure)}, {"queued", child.written && child.written->queued}});
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Awaited whether or not the run failed, so the step does not end with the mark still
        // under way. A refused mark is noted as "race_result" and does not make the whole step
        // refused.
        if (racing) {
            try {
                const DailyLogRepository::DayWrite written = co_await std::move(*racing);
                shown_.insert_or_assign(written.log.childId(), written.log);
                logIds_.insert(written.log.childId(), written.log.id());
                result.insert("race_result", "done");
                result.insert("race_queued", written.queued);
            } catch (const std::exception &e) {
                result.insert("race_result", "refused");
            }
        }
        // Put in before the rethrow, so the outcome of each child is in the answer even when
        // perform() turns it into "refused".
        result.insert("marked", marked);
        if (failure)
            std::rethrow_exception(failure);
    }

    // The child's log as the day's list shows it: the one this run saved, or
    // after a restart the one the list reads.
    QCoro::Task<std::optional<QString>> logIdOf(QString childId)
    {
        // An id, once found, is kept for the rest of the run. A child without a log is not noted,
        // so a log made later can still be found.
        if (logIds_.contains(childId))
            co_return logIds_.value(childId);
        auto reading = logs_->getLogsForClass(s_.classId, s_.date);
        const QList<DailyLog> day = co_await std::move(reading);
        for (const DailyLog &log : day)
            if (log.childId() == childId) {
                logIds_.insert(childId, log.id());
                co_return log.id();
            }
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<QString>> addEntry(QJsonObject a)
    {
        const QString childId = child(a);
        auto finding = logIdOf(childId);
        const std::optional<QString> logId = co_await std::move(finding);
        if (!logId)
            co_return std::nullopt;
        const QString kind = a.value("kind").toString();
        // One minute for each step after 07:00, so entries of different steps get different times:
        // step 75 gives 08:15. The time stays within the day up to step 1019, after which QTime
        // starts again at midnight.
        const QDateTime time(s_.date, QTime(7, 0).addSecs(step_ * 60));
        if (kind == QLatin1String("milk")) {
            // An action without a numeric amount adds milk with no amount, not with 0.
            const std::optional<int> amount = a.value("amount").isDouble() ? std::optional(a.value("amount").toInt())
                                                                           : std::nullopt;
            auto adding = logs_->addMilkEntry(childId, *logId, time, amount, MilkSource::formula, std::nullopt);
            const MilkEntry e = co_await std::move(adding);
            co_return e.id();
        }
        if (kind == QLatin1String("nappy")) {
            auto adding = logs_->addNappyEntry(childId, *logId, time, NappyType(a.value("type").toInt()), std::nullopt);
            const NappyEntry e = co_await std::move(adding);
            co_return e.id();
        }
        // Any kind other than milk and nappy ends up here: a nap of one hour, whose note carries
        // the step number.
        auto adding = logs_->startSleepAtTime(childId, *logId, time, time.addSecs(3600),
                                              QStringLiteral("nap %1").arg(step_));
        const SleepEntry e = co_await std::move(adding);
        co_return e.id();
    }

    QCoro::Task<void> deleteEntry(QJsonObject a)
    {
        const QString kind = a.value("kind").toString();
        // The id is worked out again rather than remembered: an entry added in step "of" took the
        // first id of that step, number 0. This holds after a restart too, when nothing is left in
        // memory.
        const QString id = stepId(s_.schoolId, a.value("of").toInt(), 0);
        auto removing = kind == QLatin1String("milk") ? logs_->deleteMilkEntry(id)
            : kind == QLatin1String("nappy")          ? logs_->deleteNappyEntry(id)
                                                      : logs_->deleteSleepEntry(id);
        co_await std::move(removing);
    }

    // The entries of the day as the list shows them.
    QCoro::Task<QJsonArray> read()
    {
        auto reading = logs_->getLogsForClass(s_.classId, s_.date);
        const QList<DailyLog> day = co_await std::move(reading);
        QJsonArray ids;
        for (const DailyLog &log : day) {
            // Overwrites, unlike shownOf(): after a read the device shows what the list holds. A
            // child missing from the list keeps her earlier view.
            shown_.insert_or_assign(log.childId(), log);
            for (const MilkEntry &e : log.milkEntries())
                ids.append(e.id());
            for (const NappyEntry &e : log.nappyEntries())
                ids.append(e.id());
            for (const SleepEntry &e : log.sleepEntries())
                ids.append(e.id());
        }
        co_return ids;
    }

    QCoro::Task<void> report(QJsonObject a, QJsonObject &result)
    {
        const QString childId = child(a);
        // If this throws, the whole step is refused and no rows for other children are tried.
        auto creating = incidents_->createIncident(childId, s_.schoolId, s_.classId, a.value("severity").toString(),
                                                   QDateTime(s_.date, QTime(10, 0)), a.value("description").toString(),
                                                   std::nullopt, QStringLiteral("comforted"), true, std::nullopt,
                                                   client_->auth().session()->user.id);
        const Incident incident = co_await std::move(creating);
        // Noted before the rows are sent, so the incident's id is reported even when they fail.
        result.insert("id", incident.id());
        QList<IncidentSubmission::Involved> involved;
        for (const QJsonValue &other : a.value("others").toArray())
            involved.append({s_.children.value(other.toInt()), QString()});
        if (involved.isEmpty())
            co_return;
        try {
            // The rows' ids carry on from the count where createIncident() left it. If the
            // incident took number 0, the first child gets 1, so the ids of one step do not
            // collide.
            auto sending = sendInvolvedChildren(*client_, *outbox_, incident.id(), involved,
                                                [this] { return stepId(s_.schoolId, step_, counter_++); });
            co_await std::move(sending);
            result.insert("children", "done");
        } catch (const std::exception &e) {
            // The form keeps the incident and reports the rows' failure.
            result.insert("children", "refused");
            result.insert("error", platform::core::errorText(e));
        }
    }

    Settings s_;
    // Members are destroyed from the last to the first, so the repositories go before the worker,
    // outbox, database and client they were built on. Keep that order when adding one.
    std::unique_ptr<platform::backend::BackendClient> client_;
    std::shared_ptr<platform::desktop::FakeConnectivitySource> connectivity_;
    std::shared_ptr<AppDatabase> database_;
    std::shared_ptr<OutboxService> outbox_;
    std::shared_ptr<EntityCacheService> cache_;
    std::shared_ptr<SyncWorker> worker_;
    std::unique_ptr<DailyLogRepository> logs_;
    std::unique_ptr<IncidentsRepository> incidents_;
    std::unique_ptr<MessageRepository> messages_;
    // Child id to log id, filled by writes and by logIdOf(). It starts empty in each process.
    QHash<QString, QString> logIds_;
    // Child id to the log this device last showed for her, which later changes are compared with.
    std::map<QString, DailyLog> shown_;
    Journal *journal_ = nullptr;
    int step_ = 0;
    int counter_ = 0;
    // Seconds added to the current time for the outbox's clock; negative once the clock has been
    // set back.
    qint64 clockOffset_ = 0;
};

// The flush is needed because stdout into a pipe is buffered in blocks: the other side would wait
// for an answer still lying in this process.
void say(const QJsonObject &line)
{
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Takes one command at a time from stdin, in order.
class Server {
public:
    // Both are only referred to, so they must outlive the server.
    Server(Writer &writer, Journal &journal) : writer_(writer), journal_(journal) { }

    // The bytes may hold part of a command or several, so they are gathered first. After
    // {"online":true}, a newline and {"pen, the first command runs and {"pen waits for its rest.
    void receive(const QByteArray &bytes)
    {
        input_ += bytes;
        next();
    }

private:
    void next()
    {
        // While a command runs, further input just stays in input_; handle() calls next() again at
        // its end.
        if (busy_)
            return;
        const qsizetype end = input_.indexOf('\n');
        if (end < 0)
            return;
        const QJsonObject command = QJsonDocument::fromJson(input_.left(end)).object();
        input_.remove(0, end + 1);
        // Must be set before handle() is called. A command such as "online" finishes within the
        // call and clears the flag, and setting it afterwards would block every later command.
        busy_ = true;
        handle(command);
    }

    // The command is taken by value, since next() returns and drops its own copy while this is
    // still suspended.
    QCoro::Task<void> handle(QJsonObject c)
    {
        if (c.contains("online")) {
            writer_.setOnline(c.value("online").toBool());
            say({{"ok", true}});
        } else if (c.contains("clock-back")) {
            writer_.setClockBack(c.value("clock-back").toInteger());
            say({{"ok", true}});
        } else if (c.contains("pending")) {
            auto looking = writer_.pending(c.value("pending").toString());
            const bool pending = co_await std::move(looking);
            say({{"pending", pending}});
        } else if (c.value("do") == QLatin1String("finish")) {
            auto finishing = writer_.finish();
            const QJsonObject outcome = co_await std::move(finishing);
            say(outcome);
            // Returns with busy_ still set, so nothing left in the input is started while the
            // program ends.
            QCoreApplication::exit(0);
            co_return;
        } else {
            auto performing = writer_.perform(c);
            const QJsonObject result = co_await std::move(performing);
            // Journaled before it is answered: whoever has read the answer can count on the line
            // being in the journal.
            journal_.append(result);
            say(result);
        }
        busy_ = false;
        // Goes through the event loop instead of calling next() directly, so a long row of
        // buffered commands does not nest one call inside another.
        QTimer::singleShot(0, [this] { next(); });
    }

    Writer &writer_;
    Journal &journal_;
    QByteArray input_;
    bool busy_ = false;
};

} // namespace

// Sets up the process and runs it until an exit code is given. The order matters: the writer is
// signed in and its worker started before "ready" is said, and input is watched only after that.
int runWriter(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QStringList names{"api",    "key",   "dir",      "journal", "email", "password",
                            "school", "class", "children", "date",    "thread"};
    for (const QString &name : names)
        parser.addOption(QCommandLineOption(name, name, name));
    // A flag without a value that is not read here. It has to be declared, because process() ends
    // the program on an option it does not know.
    parser.addOption(QCommandLineOption("writer"));
    parser.process(app);
    Settings s{parser.value("api"),
               parser.value("key"),
               parser.value("dir"),
               parser.value("journal"),
               parser.value("email"),
               parser.value("password"),
               parser.value("school"),
               parser.value("class"),
               parser.value("children").split(','),
               parser.value("thread"),
               QDate::fromString(parser.value("date"), Qt::ISODate)};
    // Declared before the writer and the server, so it is destroyed after both of them.
    Journal journal(s.journal);
    Writer writer(s);
    writer.setJournal(&journal);
    writer.start();
    say({{"ready", true}});

    Server server(writer, journal);
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        // Takes at most 4096 bytes at a time. What is left keeps stdin readable, so the notifier
        // fires again for it.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // At the end of the input the descriptor stays readable, and the notifier would go on
            // firing until the loop has ended. End of input gives exit code 0, a read error 1.
            notifier.setEnabled(false);
            QCoreApplication::exit(n == 0 ? 0 : 1);
            return;
        }
        server.receive(QByteArray(buffer, qsizetype(n)));
    });
    return app.exec();
}

} // namespace zumbel::reliability
