// What the child log editor edits: the values of one child's day, filled
// from the log the list holds (or the defaults of a child without one).
#pragma once

#include "app/data/models/daily_log.h"
#include "app/features/daily_log/log_sessions.h"

#include <QList>
#include <QString>
#include <optional>

namespace zumbel {

struct ChildLogValues {
    bool isPresent = true;
    std::optional<ArrivalMood> mood;
    std::optional<ArrivalMood> dayMood;
    QString moodNotes;
    QString dayMoodNotes;
    std::optional<MealStatus> breakfast;
    std::optional<MealStatus> morningSnack;
    std::optional<MealStatus> lunch;
    std::optional<MealStatus> afternoonSnack;
    QString note;
    QString pottyNotes;
    QString accidentsNotes;
    QList<SleepSession> sleeps;
    QList<NappySession> nappies;
    QList<MilkSession> milks;
    // No control in the editor: carried from the log into the save.
    int nappyPees = 0;
    int nappyPoos = 0;
    int pottyPees = 0;
    int pottyPoos = 0;
    int pottyAccidents = 0;
    bool sunscreenApplied = false;

    static ChildLogValues fromLog(const std::optional<DailyLog> &log);
    bool operator==(const ChildLogValues &) const = default;
};

} // namespace zumbel
