/*
 * Turns a day's row into a log value, derives changed copies from it and writes it back as upsert
 * columns. fromMap fills a Fields struct through one JsonReader; copyWith and withId alter a copy
 * of that struct and wrap it in a new DailyLog, so the source log stays as it was. Reading covers
 * more than writing: the id, arrival time, generated message and embedded entries are read, but
 * toUpsertMap leaves them out. shownDayValue answers for single columns, mostly through that same
 * map.
 */
#include "app/data/models/daily_log.h"

#include "app/data/models/record_reading.h"
#include "platform/core/date_time.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

namespace {

// Serves both as the reader's context and as the table argument of the embeddedList calls, so the
// two cannot drift apart.
const QString table = QStringLiteral("daily_logs");

// The type E picks the wireString overload. None becomes an explicit JSON null, because an
// undefined value would remove the key from a QJsonObject.
template<typename E>
QJsonValue wireOrNull(const std::optional<E> &value)
{
    return value ? QJsonValue(wireString(*value)) : QJsonValue(QJsonValue::Null);
}

// A count read as none becomes 0, and toUpsertMap later writes that 0.
int counter(const JsonReader &r, const QString &key)
{
    return r.optInt32(key).value_or(0);
}

// Serves plain fields such as the counts, where 0 is a real change and none means keep.
template<typename T>
void replace(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

// Chosen when the field is itself optional, since the overload above would then deduce two
// different types for T. None keeps the old value, so a field can be set this way but not reset to
// none.
template<typename T>
void replace(std::optional<T> &field, const std::optional<T> &change)
{
    if (change)
        field = change;
}

} // namespace

DailyLog::DailyLog(Fields fields) : f_(std::move(fields)) { }

DailyLog DailyLog::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, table);
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    f.childId = r.string(QStringLiteral("child_id"));
    f.schoolId = r.string(QStringLiteral("school_id"));
    f.classId = r.optString(QStringLiteral("class_id"));
    f.logDate = record_reading::calendarDate(r, QStringLiteral("log_date"));
    // Held as an optional because it feeds two fields. None gives isPresent true with
    // presenceMarked false; a stored false gives isPresent false with presenceMarked true.
    const std::optional<bool> present = r.optBoolean(QStringLiteral("is_present"));
    f.isPresent = present.value_or(true);
    f.presenceMarked = present.has_value();
    f.absenceReason = r.optString(QStringLiteral("absence_reason"));
    f.arrivalTime = r.optInstant(QStringLiteral("arrival_time"));
    // No mood and a text that matches no known mood both end as none; the meal statuses below
    // behave alike.
    f.arrivalMood = arrivalMoodFromString(r.optString(QStringLiteral("arrival_mood")));
    f.arrivalMoodNotes = r.optString(QStringLiteral("arrival_mood_notes"));
    f.dayMood = arrivalMoodFromString(r.optString(QStringLiteral("day_mood")));
    f.dayMoodNotes = r.optString(QStringLiteral("day_mood_notes"));
    f.breakfastStatus = mealStatusFromString(r.optString(QStringLiteral("breakfast_status")));
    f.breakfastNotes = r.optString(QStringLiteral("breakfast_notes"));
    f.morningSnackStatus = mealStatusFromString(r.optString(QStringLiteral("morning_snack_status")));
    f.morningSnackNotes = r.optString(QStringLiteral("morning_snack_notes"));
    f.lunchStatus = mealStatusFromString(r.optString(QStringLiteral("lunch_status")));
    f.lunchNotes = r.optString(QStringLiteral("lunch_notes"));
    f.afternoonSnackStatus = mealStatusFromString(r.optString(QStringLiteral("afternoon_snack_status")));
    f.afternoonSnackNotes = r.optString(QStringLiteral("afternoon_snack_notes"));
    f.teacherNote = r.optString(QStringLiteral("teacher_note"));
    f.aiGeneratedMessage = r.optString(QStringLiteral("ai_generated_message"));
    using record_reading::embeddedList;
    // Each entry type supplies its own fromMap to build the elements of its list.
    f.pottyEntries = embeddedList<PottyEntry>(r, QStringLiteral("potty_entries"), table, PottyEntry::fromMap);
    f.sleepEntries = embeddedList<SleepEntry>(r, QStringLiteral("sleep_entries"), table, SleepEntry::fromMap);
    f.nappyEntries = embeddedList<NappyEntry>(r, QStringLiteral("nappy_entries"), table, NappyEntry::fromMap);
    f.milkEntries = embeddedList<MilkEntry>(r, QStringLiteral("milk_entries"), table, MilkEntry::fromMap);
    f.nappyPees = counter(r, QStringLiteral("nappy_pees"));
    f.nappyPoos = counter(r, QStringLiteral("nappy_poos"));
    f.pottyPees = counter(r, QStringLiteral("potty_pees"));
    f.pottyPoos = counter(r, QStringLiteral("potty_poos"));
    f.pottyAccidents = counter(r, QStringLiteral("potty_accidents"));
    f.pottyNotes = r.optString(QStringLiteral("potty_notes"));
    f.accidentsNotes = r.optString(QStringLiteral("accidents_notes"));
    f.sunscreenApplied = r.optBoolean(QStringLiteral("sunscreen_applied")).value_or(false);
    return DailyLog(std::move(f));
}

QJsonObject DailyLog::toUpsertMap() const
{
    // An unmarked presence goes out as null, not as the true that isPresent holds. A row read with
    // a null is_present thus writes null again, and a mere load and save marks nobody present.
    return QJsonObject{
        {QStringLiteral("child_id"), f_.childId},
        {QStringLiteral("school_id"), f_.schoolId},
        {QStringLiteral("class_id"), record_reading::textOrNull(f_.classId)},
        {QStringLiteral("log_date"), platform::core::formatDate(f_.logDate)},
        {QStringLiteral("is_present"), f_.presenceMarked ? QJsonValue(f_.isPresent) : QJsonValue()},
        {QStringLiteral("absence_reason"), record_reading::textOrNull(f_.absenceReason)},
        {QStringLiteral("arrival_mood"), wireOrNull(f_.arrivalMood)},
        {QStringLiteral("arrival_mood_notes"), record_reading::textOrNull(f_.arrivalMoodNotes)},
        {QStringLiteral("day_mood"), wireOrNull(f_.dayMood)},
        {QStringLiteral("day_mood_notes"), record_reading::textOrNull(f_.dayMoodNotes)},
        {QStringLiteral("breakfast_status"), wireOrNull(f_.breakfastStatus)},
        {QStringLiteral("breakfast_notes"), record_reading::textOrNull(f_.breakfastNotes)},
        {QStringLiteral("morning_snack_status"), wireOrNull(f_.morningSnackStatus)},
        {QStringLiteral("morning_snack_notes"), record_reading::textOrNull(f_.morningSnackNotes)},
        {QStringLiteral("lunch_status"), wireOrNull(f_.lunchStatus)},
        {QStringLiteral("lunch_notes"), record_reading::textOrNull(f_.lunchNotes)},
        {QStringLiteral("afternoon_snack_status"), wireOrNull(f_.afternoonSnackStatus)},
        {QStringLiteral("afternoon_snack_notes"), record_reading::textOrNull(f_.afternoonSnackNotes)},
        {QStringLiteral("teacher_note"), record_reading::textOrNull(f_.teacherNote)},
        {QStringLiteral("nappy_pees"), f_.nappyPees},
        {QStringLiteral("nappy_poos"), f_.nappyPoos},
        {QStringLiteral("potty_pees"), f_.pottyPees},
        {QStringLiteral("potty_poos"), f_.pottyPoos},
        {QStringLiteral("potty_accidents"), f_.pottyAccidents},
        {QStringLiteral("potty_notes"), record_reading::textOrNull(f_.pottyNotes)},
        {QStringLiteral("accidents_notes"), record_reading::textOrNull(f_.accidentsNotes)},
        {QStringLiteral("sunscreen_applied"), f_.sunscreenApplied},
    };
}

DailyLog DailyLog::copyWith(const Changes &c) const
{
    Fields f = f_;
    // Done whatever the changes hold: even an empty Changes turns an absent or unmarked log into
    // one marked present, and toUpsertMap then writes true.
    f.isPresent = true;
    f.presenceMarked = true;
    replace(f.arrivalMood, c.arrivalMood);
    replace(f.arrivalMoodNotes, c.arrivalMoodNotes);
    replace(f.dayMood, c.dayMood);
    replace(f.dayMoodNotes, c.dayMoodNotes);
    replace(f.breakfastStatus, c.breakfastStatus);
    replace(f.morningSnackStatus, c.morningSnackStatus);
    replace(f.lunchStatus, c.lunchStatus);
    replace(f.afternoonSnackStatus, c.afternoonSnackStatus);
    replace(f.teacherNote, c.teacherNote);
    replace(f.nappyPees, c.nappyPees);
    replace(f.nappyPoos, c.nappyPoos);
    replace(f.pottyPees, c.pottyPees);
    replace(f.pottyPoos, c.pottyPoos);
    replace(f.pottyAccidents, c.pottyAccidents);
    replace(f.pottyNotes, c.pottyNotes);
    replace(f.accidentsNotes, c.accidentsNotes);
    replace(f.sunscreenApplied, c.sunscreenApplied);
    return DailyLog(std::move(f));
}

DailyLog DailyLog::withId(const QString &id) const
{
    // Copies the whole struct, embedded entries included; only the id differs.
    Fields f = f_;
    f.id = id;
    return DailyLog(std::move(f));
}

QJsonValue shownDayValue(const std::optional<DailyLog> &log, const QString &field)
{
    // A default QJsonValue is JSON null, not undefined.
    if (!log)
        return QJsonValue();
    // Follows the same rule as toUpsertMap: null until a presence is marked.
    if (field == QLatin1String("is_present"))
        return log->presenceMarked() ? QJsonValue(log->isPresent()) : QJsonValue();
    // Needs its own branch because toUpsertMap has no arrival_time column to look up.
    if (field == QLatin1String("arrival_time"))
        return log->arrivalTime() ? QJsonValue(platform::core::formatInstant(*log->arrivalTime())) : QJsonValue();
    // The field must be one of the upsert column names. For other names, such as "id",
    // QJsonObject::value gives undefined instead of null.
    return log->toUpsertMap().value(field);
}

} // namespace zumbel
