// The editor's naps, nappy changes and bottles: times of day without a date
// (the save puts them on the log date), built from and into the log's entries.
#pragma once

#include "app/data/models/daily_log.h"

#include <QList>
#include <QString>
#include <QTime>
#include <optional>

namespace zumbel {

struct SleepSession {
    QTime start;
    QTime end;
    std::optional<QString> notes;
    bool operator==(const SleepSession &) const = default;
};

struct NappySession {
    QTime time;
    NappyType type = NappyType::wet;
    std::optional<QString> notes;
    bool operator==(const NappySession &) const = default;
};

struct MilkSession {
    QTime time;
    std::optional<int> amountMl;
    MilkSource source = MilkSource::unspecified;
    std::optional<QString> notes;
    bool operator==(const MilkSession &) const = default;
};

// Hour and minute only.
QTime timeOfDay(const QTime &time);
// The same minute of the next hour; 23:40 gives 00:40.
QTime oneHourLater(const QTime &time);
// "07:05".
QString formatTimeOfDay(const QTime &time);

// A whole number with an optional sign, blanks around it allowed. Amounts the
// backend would refuse (below 0, or past a 32-bit column) read as none.
std::optional<int> parseAmountMl(const QString &text);

// A nap without an end ends an hour after its start.
SleepSession sleepSessionOf(const SleepEntry &entry);
NappySession nappySessionOf(const NappyEntry &entry);
MilkSession milkSessionOf(const MilkEntry &entry);

SleepSession newSleepSession(const QTime &now);
NappySession newNappySession(const QTime &now);
MilkSession newMilkSession(const QTime &now);

} // namespace zumbel
