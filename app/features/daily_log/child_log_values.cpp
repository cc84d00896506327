/*
 * Copies a stored daily log into the plain values the editor works on, flattening missing notes to
 * empty strings and log entries to sessions.
 */
#include "app/features/daily_log/child_log_values.h"

namespace zumbel {

ChildLogValues ChildLogValues::fromLog(const std::optional<DailyLog> &log)
{
    ChildLogValues v;
    // Without a log the member defaults stand: present, no moods or meals, no entries, all counts
    // zero.
    if (!log)
        return v;
    v.isPresent = log->isPresent();
    v.mood = log->arrivalMood();
    v.dayMood = log->dayMood();
    // A missing note and an empty one both compare as an empty string afterwards, so operator==
    // sees no difference between them.
    v.moodNotes = log->arrivalMoodNotes().value_or(QString());
    v.dayMoodNotes = log->dayMoodNotes().value_or(QString());
    v.breakfast = log->breakfastStatus();
    v.morningSnack = log->morningSnackStatus();
    v.lunch = log->lunchStatus();
    v.afternoonSnack = log->afternoonSnackStatus();
    v.note = log->teacherNote().value_or(QString());
    v.pottyNotes = log->pottyNotes().value_or(QString());
    v.accidentsNotes = log->accidentsNotes().value_or(QString());
    // The log's order is kept, which matters because operator== compares the lists element by
    // element.
    for (const SleepEntry &entry : log->sleepEntries())
        v.sleeps << sleepSessionOf(entry);
    for (const NappyEntry &entry : log->nappyEntries())
        v.nappies << nappySessionOf(entry);
    for (const MilkEntry &entry : log->milkEntries())
        v.milks << milkSessionOf(entry);
    v.nappyPees = log->nappyPees();
    v.nappyPoos = log->nappyPoos();
    v.pottyPees = log->pottyPees();
    v.pottyPoos = log->pottyPoos();
    v.pottyAccidents = log->pottyAccidents();
    v.sunscreenApplied = log->sunscreenApplied();
    return v;
}

} // namespace zumbel
