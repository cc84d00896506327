// This device's writes of each child's day: one at a time, in the order they
// began, and the value each field was last given here (queued, being sent or
// stored), so that a write starts from this device's own last value and
// never takes it for another device's.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace zumbel {

class OwnDayWrites : public QObject {
    Q_OBJECT

public:
    // Held while a write of the day runs; the next one begins when it is let go.
    using Turn = std::shared_ptr<void>;
    // Waits for the writes of the day begun before this one.
    static QCoro::Task<Turn> take(std::shared_ptr<OwnDayWrites> writes, QString day);

    // The mark of the writes begun so far.
    quint64 mark() const { return count_; }
    // Field -> value, for the fields of the day given here.
    QJsonObject values(const QString &day) const;
    // The fields of the day given here after mark, with their values.
    QJsonObject since(const QString &day, quint64 mark) const;

    struct Given {
        QJsonValue value;
        quint64 mark = 0;
    };
    using Day = QHash<QString, Given>;

    // Fields given these values here now; answers the day as it was before,
    // for restore.
    Day wrote(const QString &day, const QJsonObject &fields);
    // The fields of a write that did not land go back to before.
    void restore(const QString &day, const QStringList &fields, const Day &before);
    // Fields whose value here never landed: another device's stayed.
    void forget(const QString &day, const QStringList &fields);
    // The same, for a queued change a drain answered as kept: a field is
    // forgotten only while its value here is still the one that change sent.
    void forgetKept(const QString &day, const QJsonObject &sent);

    // The key of a child's day.
    static QString dayOf(const QString &childId, const QString &date);

signals:
    void turnEnded();

private:
    void tellTurnEnded();

    bool telling_ = false;
    QHash<QString, Day> given_;
    QHash<QString, quint64> nextTurn_;
    QHash<QString, quint64> turnNow_;
    quint64 count_ = 0;
};

// The device's one record of its writes of children's days, shared by the
// screens' writes and the outbox's drain.
extern const platform::state::Provider<std::shared_ptr<OwnDayWrites>> ownDayWritesProvider;

} // namespace zumbel
