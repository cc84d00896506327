/*
 * Lines up the writes of a day by numbered tickets and remembers the value and mark each field was
 * last given. take() draws a ticket and waits until the day's counter reaches it; letting the turn
 * go moves the counter on and wakes the waiters through turnEnded. Apart from that, wrote()
 * records fields under a new mark and hands back the earlier state, which restore() needs to undo
 * it.
 */
#include "app/core/sync/own_day_writes.h"

#include "app/core/sync/day_change.h"

#include <QCoroSignal>

namespace zumbel {

QCoro::Task<OwnDayWrites::Turn> OwnDayWrites::take(std::shared_ptr<OwnDayWrites> writes, QString day)
{
    const quint64 ticket = writes->nextTurn_[day]++;
    // The signal is shared by all days, so a woken waiter checks its own ticket again. The first
    // ticket is 0, which is also what an absent counter reads as.
    while (writes->turnNow_.value(day) != ticket)
        co_await qCoro(writes.get(), &OwnDayWrites::turnEnded);
    // The pointer is null, so a Turn tests as false even while held; its deleter still runs when
    // the last copy goes. The captured writes keeps the object alive until then.
    co_return Turn(nullptr, [writes, day](void *) {
        quint64 &now = ++writes->turnNow_[day];
        // No ticket is left waiting. Both counters go together, so the next write of the day
        // starts at 0 on both sides.
        if (now == writes->nextTurn_.value(day)) {
            writes->turnNow_.remove(day);
            writes->nextTurn_.remove(day);
        }
        writes->tellTurnEnded();
    });
}

void OwnDayWrites::tellTurnEnded()
{
    // Once for every turn ended in the same pass of the event loop: each
    // waiter's wait for the signal takes one queued call, and a second one
    // queued before it resumed would reach a wait already over.
    if (telling_)
        return;
    telling_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a turn ending during its delivery queues a call
            // of its own.
            telling_ = false;
            emit turnEnded();
        },
        Qt::QueuedConnection);
}

QJsonObject OwnDayWrites::values(const QString &day) const
{
    // Marks start at 1, because wrote() counts up before it stamps, so 0 lets every field through.
    return since(day, 0);
}

QJsonObject OwnDayWrites::since(const QString &day, quint64 mark) const
{
    QJsonObject fields;
    const auto &given = given_.value(day);
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        if (it->mark > mark)
            fields.insert(it.key(), it->value);
    return fields;
}

OwnDayWrites::Day OwnDayWrites::wrote(const QString &day, const QJsonObject &fields)
{
    const Day before = given_.value(day);
    ++count_;
    auto &given = given_[day];
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        given.insert(it.key(), Given{it.value(), count_});
    return before;
}

void OwnDayWrites::restore(const QString &day, const QStringList &fields, const Day &before)
{
    auto &given = given_[day];
    for (const QString &field : fields) {
        if (before.contains(field))
            given.insert(field, before.value(field));
        else
            given.remove(field);
    }
}

void OwnDayWrites::forget(const QString &day, const QStringList &fields)
{
    auto &given = given_[day];
    for (const QString &field : fields)
        given.remove(field);
}

void OwnDayWrites::forgetKept(const QString &day, const QJsonObject &sent)
{
    const auto found = given_.find(day);
    if (found == given_.end())
        return;
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it) {
        const auto field = found->find(it.key());
        // Chosen again here since: that choice is still to be answered.
        if (field != found->end() && sameDayValue(it.key(), field->value, it.value()))
            found->erase(field);
    }
}

QString OwnDayWrites::dayOf(const QString &childId, const QString &date)
{
    return childId + u'|' + date;
}

const platform::state::Provider<std::shared_ptr<OwnDayWrites>> ownDayWritesProvider([](platform::state::Ref) {
    return std::make_shared<OwnDayWrites>();
});

} // namespace zumbel

#include "moc_own_day_writes.cpp"
