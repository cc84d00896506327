// The offline-write harness. Runs seeded scripts of user actions against a
// writer process and a private stand-in, injecting faults through a proxy
// between them, and checks the backend against the writer's journal.
//
//   zumbel_reliability --seed N [--seed M ...]   replays the given seeds
//   zumbel_reliability --seed-file FILE          the seeds listed in FILE
//   zumbel_reliability --random K                K random seeds
#include "tests/app/support/staff_school.h"
#include "tests/backend/support/backend_process.h"
#include "tests/backend/support/restartable_backend.h"
#include "tests/reliability/fault_proxy.h"
#include "tests/reliability/model_check.h"
#include "tests/reliability/script.h"
#include "tests/reliability/writer.h"
#include "tests/support/run_task.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>

namespace zumbel::reliability {

namespace {

// One writer process at a time; killed and started again on the same folder.
class WriterProcess {
public:
    // Only stores the settings; start() has to run before call(), which uses process_ unchecked.
    explicit WriterProcess(QStringList args, QString log) : args_(std::move(args)), log_(std::move(log)) { }
    ~WriterProcess() { kill(); }

    // Launches this same executable with --writer, which main() routes to runWriter. The arguments
    // stay the same across restarts, so a new process finds the local folder and journal of the
    // one before it.
    void start()
    {
        process_ = std::make_unique<QProcess>();
        process_->setProgram(QCoreApplication::applicationFilePath());
        process_->setArguments(QStringList{"--writer"} + args_);
        // Append keeps the error output of earlier starts, so one log covers the whole seed.
        process_->setStandardErrorFile(log_, QIODevice::Append);
        process_->start();
        if (!process_->waitForStarted())
            throw std::runtime_error("the writer did not start");
        // Bytes left by a killed process must not be taken for the new one's ready line.
        out_.clear();
        // The writer's first line has to be {"ready": true}. Waiting for it keeps commands from
        // being sent during startup.
        const std::optional<QJsonObject> ready = nextLine(std::chrono::seconds(60));
        if (!ready || !ready->value("ready").toBool())
            throw std::runtime_error("the writer did not get ready");
    }

    // Sends a command and waits for its answer; none when the writer died.
    std::optional<QJsonObject> call(const QJsonObject &command, std::chrono::milliseconds timeout)
    {
        // The protocol is one JSON object per line. Compact output holds no raw newline, so the
        // appended one marks the end of the command.
        process_->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        return nextLine(timeout);
    }

    // SIGKILL: no clean shutdown.
    void killNow()
    {
        // The state check matters: processId() is 0 when nothing runs, and kill(0, ...) would
        // signal the harness's own process group. This method does not wait, which lets the proxy
        // call it in the middle of a request.
        if (process_ && process_->state() != QProcess::NotRunning)
            ::kill(pid_t(process_->processId()), SIGKILL);
    }
    // Unlike killNow(), waits up to ten seconds for the process to end, so that a following
    // start() does not overlap with it. Does nothing before the first start.
    void kill()
    {
        killNow();
        if (process_)
            process_->waitForFinished(10000);
    }
    QString howItEnded() const
    {
        return QStringLiteral("exit status %1, code %2").arg(int(process_->exitStatus())).arg(process_->exitCode());
    }

private:
    // Returns the next full line of output. An empty result means the process ended without one; a
    // process that is still running but silent past the timeout throws instead.
    std::optional<QJsonObject> nextLine(std::chrono::milliseconds timeout)
    {
        const bool answered = test::waitUntil(
            [&] {
                out_ += process_->readAllStandardOutput();
                return out_.contains('\n') || process_->state() == QProcess::NotRunning;
            },
            timeout);
        // The process may have written its last bytes between the read and the state check above,
        // so read once more before deciding.
        out_ += process_->readAllStandardOutput();
        const qsizetype end = out_.indexOf('\n');
        if (!answered && end < 0)
            throw std::runtime_error("the writer hangs");
        if (end < 0)
            return std::nullopt;
        // Text that does not parse as a JSON object comes back as an empty object, not as an empty
        // optional.
        const QJsonObject line = QJsonDocument::fromJson(out_.left(end)).object();
        // Output after the newline stays buffered for the next call.
        out_.remove(0, end + 1);
        return line;
    }

    QStringList args_;
    QString log_;
    std::unique_ptr<QProcess> process_;
    // Output read from the process but not yet returned as a line.
    QByteArray out_;
};

// Outcome of one seed. ok follows from problems being empty, once the run is over.
struct SeedResult {
    bool ok = true;
    int actions = 0;
    // Counts by fault name. One-shot faults count when the proxy reports that they triggered, not
    // when the script asks for them.
    std::map<QString, int> faults;
    QStringList problems;
    QStringList sequence;
};

// Owns the backend and the proxy that the seeds share. Each seed gets its own school, folder and
// writer, and run() puts the network back in order before the next.
class Harness {
public:
    // dir_ is declared before backend_ and so is initialised first, which backend_ needs. The
    // process id in the path keeps parallel runs apart.
    Harness()
        : dir_(QDir::temp().filePath(QStringLiteral("zumbel-reliability-%1").arg(QCoreApplication::applicationPid()))),
          backend_(dir_)
    {
        // The school helpers talk to this run's own stand-in.
        test::BackendProcess::writeInfo(backend_.info(), dir_ + ".info.json");
        qputenv("ZUMBEL_TEST_BACKEND_INFO", (dir_ + ".info.json").toLocal8Bit());
        // The proxy forwards to the backend's port; the writer is given the proxy's port instead.
        proxy_ = std::make_unique<FaultProxy>(quint16(QUrl(backend_.info().apiUrl).port()));
    }
    ~Harness() { QFile::remove(dir_ + ".info.json"); }

    // Runs one seed and turns exceptions from the script into problems, so that one broken seed
    // does not end the whole batch.
    SeedResult run(quint64 seed)
    {
        SeedResult result;
        const QList<Step> script = makeScript(seed);
        // Described before running, so the sequence can be printed even when the run throws early.
        for (const Step &step : script)
            result.sequence << describe(step);
        try {
            runScript(script, result);
        } catch (const std::exception &e) {
            result.problems << QStringLiteral("harness: ") + QString::fromUtf8(e.what());
        }
        result.ok = result.problems.isEmpty();
        // An ok result means runScript() finished, so folder_ is set here. On failure it may still
        // be empty, if the school setup threw first.
        if (result.ok)
            QDir(folder_).removeRecursively();
        else if (!folder_.isEmpty())
            result.problems << QStringLiteral("writer's folder kept: ") + folder_;
        folder_.clear();
        // Whatever happened, the next seed starts on a healthy network.
        proxy_->setDown(false);
        proxy_->disarm();
        proxy_->setFilter({});
        // A script can end, or throw, between BackendStop and BackendStart.
        if (backendDown_) {
            backend_.startAgain();
            backendDown_ = false;
        }
        return result;
    }

private:
    // Sets up a school and a writer, plays the script step by step, lets the writer finish, then
    // merges the journal and compares it with the backend. Problems go into result; harness
    // trouble is thrown.
    void runScript(const QList<Step> &script, SeedResult &result)
    {
        const test::StaffSchool school = test::freshStaffSchool(QStringLiteral("teacher"), true);
        QStringList children;
        // Child 0 becomes Kid0 with the date 2022-01-15, child 1 Kid1 with 2022-02-15.
        for (int i = 0; i < kChildren; ++i)
            children << test::addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Kid%1").arg(i),
                                       QStringLiteral("2022-0%1-15").arg(i + 1));
        // The day's thread, in which the writer's messages go.
        const QString thread = test::addThread(school.schoolId, std::nullopt, QStringLiteral("Notes"),
                                               QStringLiteral("2026-03-02T07:00:00Z"));
        test::serviceInsert(QStringLiteral("message_thread_participants"),
                            {{"thread_id", thread}, {"user_id", school.staff.id}});
        QTemporaryDir folder(dir_ + QStringLiteral("-seed-XXXXXX"));
        // Kept when the seed fails, for its writer's log and local database.
        folder.setAutoRemove(false);
        // Noted before the writer starts, so that run() can report the folder if something below
        // throws.
        folder_ = folder.path();
        const QString local = folder.filePath(QStringLiteral("local"));
        QDir().mkpath(local);
        const QString journal = folder.filePath(QStringLiteral("journal.jsonl"));
        // The API address is the proxy's, so the writer's requests pass through the faults. The
        // harness's own helpers talk to the backend directly.
        const QStringList args{"--api",      QStringLiteral("http://127.0.0.1:%1").arg(proxy_->port()),
                               "--key",      backend_.info().publishableKey,
                               "--dir",      local,
                               "--journal",  journal,
                               "--email",    school.staff.email,
                               "--password", school.staff.password,
                               "--school",   school.schoolId,
                               "--class",    school.classId,
                               "--children", children.join(','),
                               "--thread",   thread,
                               "--date",     QStringLiteral("2026-03-02")};
        WriterProcess writer(args, folder.filePath(QStringLiteral("writer.log")));
        // Lets the proxy kill the writer at an exact point of a request. The callback refers to
        // the local writer and is cleared further down.
        proxy_->setKiller([&writer] { writer.killNow(); });
        writer.start();

        QHash<int, QJsonObject> others; // journal lines of the other device's steps
        bool netDown = false;
        RunRecord record;
        record.schoolId = school.schoolId;
        record.children = children;
        record.threadId = thread;
        record.script = script;
        // A one-shot fault waiting for the writer's next action.
        std::optional<FaultProxy::OneShot> arm;
        auto count = [&](Fault f) { ++result.faults[faultName(f)]; };
        for (const Step &step : script) {
            if (step.isFault) {
                switch (step.fault) {
                // The writer is told about this change, as a device would notice losing its
                // network. Unreachable and Reachable below change the proxy alone, so the writer
                // has to find out from its requests.
                case Fault::NetDown:
                case Fault::NetUp: {
                    // For NetDown up is false: the proxy goes down, netDown becomes true and the
                    // writer gets {"online": false}.
                    const bool up = step.fault == Fault::NetUp;
                    proxy_->setDown(!up);
                    netDown = !up;
                    writer.call({{"online", up}}, std::chrono::seconds(30));
                    count(step.fault);
                    break;
                }
                case Fault::Unreachable:
                case Fault::Reachable:
                    proxy_->setDown(step.fault == Fault::Unreachable);
                    netDown = step.fault == Fault::Unreachable;
                    count(step.fault);
                    break;
                case Fault::BackendStop:
                    backend_.stop();
                    backendDown_ = true;
                    count(step.fault);
                    break;
                case Fault::BackendStart:
                    backend_.startAgain();
                    backendDown_ = false;
                    count(step.fault);
                    break;
                // Killed between commands, with no request of a step being awaited. It restarts on
                // the same folder, so what it had queued must come from disk.
                case Fault::KillIdle:
                    writer.kill();
                    writer.start();
                    count(step.fault);
                    break;
                // The one-shot cases just remember the fault. It is armed with the next writer
                // action and counted there if it strikes; a second one before that action replaces
                // the first.
                case Fault::Stall:
                    arm = FaultProxy::OneShot::Stall;
                    break;
                case Fault::Cut:
                    arm = FaultProxy::OneShot::Cut;
                    break;
                case Fault::Refuse:
                    arm = FaultProxy::OneShot::Refuse;
                    break;
                case Fault::KillBeforeSend:
                    arm = FaultProxy::OneShot::KillBeforeSend;
                    break;
                case Fault::KillAfterApply:
                    arm = FaultProxy::OneShot::KillAfterApply;
                    break;
                case Fault::ClockBack:
                    writer.call({{"clock-back", 3600}}, std::chrono::seconds(30));
                    count(step.fault);
                    break;
                case Fault::Filter:
                    proxy_->setFilter(filterMarker().toUtf8());
                    count(step.fault);
                    break;
                }
                continue;
            }
            // These steps leave arm untouched, so a pending one-shot still meets the writer's next
            // action.
            if (step.action.value("do").toString().startsWith(QLatin1String("other-"))) {
                ++result.actions;
                others.insert(step.index, otherDevice(writer, step, school, children));
                continue;
            }
            ++result.actions;
            // Tells the checker which steps ran while the backend could not be reached.
            if (netDown || backendDown_)
                record.offlineReads.insert(step.index);
            if (arm)
                proxy_->arm(*arm);
            arm.reset();
            QJsonObject command = step.action;
            // The step number ties the writer's journal lines to this step when they are merged
            // below.
            command.insert("step", step.index);
            const std::optional<QJsonObject> answer = writer.call(command, std::chrono::seconds(60));
            // Disarmed right after the answer: an action that sent no matching request must not
            // leave the fault to hit a later step.
            proxy_->disarm();
            bool killed = false;
            if (const auto triggered = proxy_->takeTriggered()) {
                // Indexed by the OneShot value, so the order here has to match the order of that
                // enum.
                static const Fault oneShots[] = {Fault::Stall, Fault::Cut, Fault::Refuse, Fault::KillBeforeSend,
                                                 Fault::KillAfterApply};
                count(oneShots[int(*triggered)]);
                // The kill may land after the answer was read.
                killed = *triggered == FaultProxy::OneShot::KillBeforeSend ||
                    *triggered == FaultProxy::OneShot::KillAfterApply;
            }
            // The step's outcome is unknown: it may have reached the disk or the backend without
            // being confirmed. The checker is told so, and the writer is restarted for the next
            // step.
            if (!answer || killed) {
                record.interrupted.insert(step.index);
                // The process may already be dead; this also waits for it to be gone before the
                // restart.
                writer.kill();
                writer.start();
            }
        }

        // Gives the writer up to three minutes to send what is still queued. The answer carries
        // what remains in its outbox.
        const std::optional<QJsonObject> finish = writer.call({{"do", "finish"}}, std::chrono::seconds(180));
        if (!finish)
            throw std::runtime_error("the writer died in its final drain: " + writer.howItEnded().toStdString());
        record.outbox = finish->value("outbox").toArray();
        // Stopped before the journal is read, so the file no longer grows.
        writer.kill();
        // The callback refers to writer, which is destroyed when this method returns.
        proxy_->setKiller({});

        QFile file(journal);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("no journal");
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            // A step's change goes in a line of its own before its result.
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            // Lines with the same step number are laid over each other, later keys winning. A line
            // with step 4 and a change, then one with step 4 and a result, give one entry holding
            // both.
            QJsonObject &merged = record.journal[entry.value("step").toInt()];
            for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
                merged.insert(it.key(), it.value());
        }
        // The other device's steps come from the harness, not from the writer's file; they join
        // the same record under their own step numbers.
        for (auto it = others.constBegin(); it != others.constEnd(); ++it)
            record.journal.insert(it.key(), it.value());
        result.problems = checkRun(record, readBackend(school.schoolId, children, thread));
    }

    // Another device's write, straight on the backend (not through the
    // writer's proxy). Of the entries it only touches those the writer has
    // nothing queued for, so that the order of the script is the order on
    // the backend; the day's fields it writes whatever waits.
    QJsonObject otherDevice(WriterProcess &writer, const Step &step, const test::StaffSchool &school,
                            const QStringList &children) const
    {
        const QJsonObject &a = step.action;
        const QString kind = a.value("do").toString();
        // These three write the child's daily log, found by child and date. The others target a
        // single entry by its id.
        const bool onLog = kind == QLatin1String("other-absence") || kind == QLatin1String("other-present") ||
            kind == QLatin1String("other-fields");
        // The id is computed again from the school and the step number in "of", so no lookup is
        // needed.
        const QString rowId = onLog ? QString() : stepId(school.schoolId, a.value("of").toInt(), 0);
        // Early returns hand this back as "skipped"; the paths that go through set "done" and
        // "stored".
        QJsonObject line{{"step", step.index}, {"result", "skipped"}};
        // A stopped backend serves no device.
        if (backendDown_)
            return line;
        if (otherMakesDay(a)) {
            // The reception desk or another device in the class writes the
            // child's day, making it when there is none, while the writer's
            // writes of it may still wait in its queue: each of those lays a
            // field only over the value it was changed from.
            const QString child = children.value(a.value("child").toInt());
            QJsonObject body = otherLogColumns(a);
            body.insert("child_id", child);
            body.insert("school_id", school.schoolId);
            body.insert("class_id", school.classId);
            body.insert("log_date", "2026-03-02");
            // An upsert: with merge-duplicates, an existing row for this child and date gets the
            // columns in the body and keeps its others, and otherwise a new row is made.
            const test::HttpReply reply = test::serviceRequest(
                "POST", QStringLiteral("/rest/v1/daily_logs?on_conflict=child_id,log_date"),
                QJsonDocument(body).toJson(QJsonDocument::Compact),
                {{"Content-Type", "application/json"}, {"Prefer", "resolution=merge-duplicates"}});
            line.insert("result", "done");
            line.insert("stored", reply.status >= 200 && reply.status < 300);
            return line;
        }
        // An entry another device changes is one the writer has nothing
        // queued for; the day's fields need no such care.
        if (!onLog) {
            const std::optional<QJsonObject> asked = writer.call({{"pending", rowId}}, std::chrono::seconds(30));
            // No answer is treated like a pending write: without knowing the queue, the order of
            // the two devices' writes could not be told.
            if (!asked || asked->value("pending").toBool())
                return line;
        }
        QString path;
        // Updates are the default; only the last branch below changes this to DELETE.
        QByteArray method = "PATCH";
        QJsonObject body;
        if (onLog) {
            path = QStringLiteral("daily_logs?child_id=eq.%1&log_date=eq.2026-03-02")
                       .arg(children.value(a.value("child").toInt()));
            body = otherLogColumns(a);
        } else if (kind == QLatin1String("other-nap")) {
            path = QStringLiteral("sleep_entries?id=eq.") + rowId;
            body = {{"notes", a.value("notes")}};
        } else {
            // The table name comes from the action: a kind of "sleep" would give sleep_entries.
            path = a.value("kind").toString() + QStringLiteral("_entries?id=eq.") + rowId;
            method = "DELETE";
        }
        // A PATCH or DELETE that matches no row still succeeds, so the status could not tell
        // whether there was something to change. The row is looked up first and that is what gets
        // recorded.
        const bool existed = !test::serviceSelect(path).isEmpty();
        if (existed)
            test::serviceRequest(method, QStringLiteral("/rest/v1/") + path,
                                 body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
                                 {{"Content-Type", "application/json"}});
        line.insert("result", "done");
        line.insert("stored", existed);
        return line;
    }

    QString dir_;
    test::RestartableBackend backend_;
    std::unique_ptr<FaultProxy> proxy_;
    // Kept as a member so that run() can bring the backend back after a script that threw.
    bool backendDown_ = false;
    // The current seed's folder; empty between seeds.
    QString folder_;
};

// Reads one seed per line. Text from "#" on is dropped, so "42 # slow" gives 42, and blank or
// comment-only lines give nothing.
QList<quint64> seedsFromFile(const QString &path)
{
    QList<quint64> seeds;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const qsizetype comment = raw.indexOf('#');
        const QByteArray line = (comment < 0 ? raw : raw.left(comment)).trimmed();
        if (!line.isEmpty())
            seeds << line.toULongLong();
    }
    return seeds;
}

// Collects seeds from the three options, which can be combined, and runs them in that order.
// Returns 0 when they all pass, 1 when at least one fails and 2 when there are none to run.
int runHarness(int argc, char **argv)
{
    // Has to exist before a writer starts, as WriterProcess asks it for the path of the
    // executable.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption("seed", "a seed to run (repeatable)", "N"));
    parser.addOption(QCommandLineOption("seed-file", "run the seeds listed in FILE", "FILE"));
    parser.addOption(QCommandLineOption("random", "run K random seeds", "K"));
    parser.process(app);
    QList<quint64> seeds;
    for (const QString &seed : parser.values("seed"))
        seeds << seed.toULongLong();
    if (parser.isSet("seed-file"))
        seeds << seedsFromFile(parser.value("seed-file"));
    // Without --random the value is an empty string, which toInt() reads as 0, so the loop does
    // not run. The shift keeps the upper 48 bits, so these seeds stay below 2^48.
    for (int i = 0; i < parser.value("random").toInt(); ++i)
        seeds << (QRandomGenerator::global()->generate64() >> 16);
    if (seeds.isEmpty()) {
        std::cerr << "no seeds: give --seed N, --seed-file FILE or --random K\n";
        return 2;
    }

    // Built once there is something to run, and shared by the seeds, so a failing seed can be
    // followed by others.
    Harness harness;
    int failures = 0;
    for (quint64 seed : seeds) {
        const SeedResult result = harness.run(seed);
        QStringList faults;
        for (const auto &[name, n] : result.faults)
            faults << QStringLiteral("%1:%2").arg(name).arg(n);
        // One summary line per seed, flushed at once so progress shows during a long batch. The
        // faults read like name:count, joined by commas.
        std::cout << QStringLiteral("seed=%1 result=%2 actions=%3 faults=%4")
                         .arg(seed)
                         .arg(result.ok ? QStringLiteral("ok") : QStringLiteral("FAILED"))
                         .arg(result.actions)
                         .arg(faults.join(','))
                         .toStdString()
                  << std::endl;
        if (!result.ok) {
            ++failures;
            // The script is made from the seed alone, so the seed is enough to get the same steps
            // again.
            std::cout << "  replay: tests/reliability/run --seed " << seed << "\n  problems:\n";
            for (const QString &p : result.problems)
                std::cout << "    " << p.toStdString() << '\n';
            std::cout << "  sequence:\n";
            for (const QString &s : result.sequence)
                std::cout << "    " << s.toStdString() << '\n';
            std::cout << std::flush;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

} // namespace zumbel::reliability

// The same executable plays both roles. The raw arguments are scanned before runHarness() parses
// them, because its parser does not know --writer and would exit with an error.
int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--writer") == 0)
            return zumbel::reliability::runWriter(argc, argv);
    return zumbel::reliability::runHarness(argc, argv);
}
