// One child's daily care log for one day (a `daily_logs` row with its
// embedded potty, sleep, nappy and milk entries).
#pragma once

#include "app/data/models/daily_log_enums.h"
#include "app/data/models/milk_entry.h"
#include "app/data/models/nappy_entry.h"
#include "app/data/models/potty_entry.h"
#include "app/data/models/sleep_entry.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace zumbel {

// Keeps all its data in one Fields struct and has no setters. Edits go through copyWith or withId,
// which return a new log.
class DailyLog {
public:
    // Every member has a default, so a caller can fill in just what it knows. A new member is
    // carried over by copyWith and withId without further work, but must be added to fromMap to be
    // read and to toUpsertMap to be written.
    struct Fields {
        QString id{}; // empty for a log not stored yet
        QString childId{};
        QString schoolId{};
        // None is written as JSON null by toUpsertMap.
        std::optional<QString> classId{};
        // A default QDate is a null date, so a log built by hand needs this set before it is
        // written.
        QDate logDate{};
        bool isPresent = true;
        // False when the row holds no presence: read as present, but not
        // marked either way.
        bool presenceMarked = true;
        std::optional<QString> absenceReason{};
        // Not part of the upsert; shownDayValue formats it separately.
        std::optional<QDateTime> arrivalTime{};
        // None also stands for a stored text that matched no mood.
        std::optional<ArrivalMood> arrivalMood{};
        std::optional<QString> arrivalMoodNotes{};
        std::optional<ArrivalMood> dayMood{};
        std::optional<QString> dayMoodNotes{};
        std::optional<MealStatus> breakfastStatus{};
        // The four meal notes have no counterpart in Changes, so copyWith keeps them even when the
        // meal's status changes.
        std::optional<QString> breakfastNotes{};
        std::optional<MealStatus> morningSnackStatus{};
        std::optional<QString> morningSnackNotes{};
        std::optional<MealStatus> lunchStatus{};
        std::optional<QString> lunchNotes{};
        std::optional<MealStatus> afternoonSnackStatus{};
        std::optional<QString> afternoonSnackNotes{};
        std::optional<QString> teacherNote{};
        // Read from the row and carried along in copies, but never written by toUpsertMap.
        std::optional<QString> aiGeneratedMessage{};
        // The four entry lists come embedded in the row. They are not upsert columns, so changing
        // them here does not reach the map.
        QList<PottyEntry> pottyEntries{};
        QList<SleepEntry> sleepEntries{};
        QList<NappyEntry> nappyEntries{};
        QList<MilkEntry> milkEntries{};
        // These counts come from columns of their own and are not computed from the entry lists,
        // so the two can differ.
        int nappyPees = 0;
        int nappyPoos = 0;
        int pottyPees = 0;
        int pottyPoos = 0;
        int pottyAccidents = 0;
        std::optional<QString> pottyNotes{};
        std::optional<QString> accidentsNotes{};
        // Has no unknown state: a column read as none is false here and is written back as false.
        bool sunscreenApplied = false;
    };

    // The editor's changes: every given value replaces its field.
    struct Changes {
        // None leaves the field as it is. An empty text is a given value and does replace the old
        // one.
        std::optional<ArrivalMood> arrivalMood{};
        std::optional<QString> arrivalMoodNotes{};
        std::optional<ArrivalMood> dayMood{};
        std::optional<QString> dayMoodNotes{};
        std::optional<MealStatus> breakfastStatus{};
        std::optional<MealStatus> morningSnackStatus{};
        std::optional<MealStatus> lunchStatus{};
        std::optional<MealStatus> afternoonSnackStatus{};
        std::optional<QString> teacherNote{};
        // Optional so that 0 can be told from no change: over a count of 3, a given 0 results in
        // 0, while none leaves 3.
        std::optional<int> nappyPees{};
        std::optional<int> nappyPoos{};
        std::optional<int> pottyPees{};
        std::optional<int> pottyPoos{};
        std::optional<int> pottyAccidents{};
        std::optional<QString> pottyNotes{};
        std::optional<QString> accidentsNotes{};
        // Likewise, false takes the mark away and none keeps it.
        std::optional<bool> sunscreenApplied{};
    };

    // Stores the fields without checking them. Unless told otherwise, the struct's defaults make
    // the log marked present.
    explicit DailyLog(Fields fields);

    static DailyLog fromMap(const QJsonObject &row);

    // The 27 columns of the day's upsert; every key present, null included.
    QJsonObject toUpsertMap() const;
    // Always marked present; everything not changed is carried over.
    DailyLog copyWith(const Changes &changes) const;
    // The same log under another id (a local cache row's).
    DailyLog withId(const QString &id) const;

    // Gives the whole struct for building a variant that copyWith does not cover: copy it, alter
    // the copy and construct a new log from it.
    const Fields &fields() const { return f_; }
    // Accessors that return references point into f_. Do not hold one beyond the life of its log,
    // for instance one taken from a temporary copyWith result.
    const QString &id() const { return f_.id; }
    const QString &childId() const { return f_.childId; }
    const QString &schoolId() const { return f_.schoolId; }
    const std::optional<QString> &classId() const { return f_.classId; }
    const QDate &logDate() const { return f_.logDate; }
    // Also true when no presence was marked, so ask presenceMarked first where the difference
    // matters.
    bool isPresent() const { return f_.isPresent; }
    bool presenceMarked() const { return f_.presenceMarked; }
    const std::optional<QString> &absenceReason() const { return f_.absenceReason; }
    const std::optional<QDateTime> &arrivalTime() const { return f_.arrivalTime; }
    const std::optional<ArrivalMood> &arrivalMood() const { return f_.arrivalMood; }
    const std::optional<QString> &arrivalMoodNotes() const { return f_.arrivalMoodNotes; }
    const std::optional<ArrivalMood> &dayMood() const { return f_.dayMood; }
    const std::optional<QString> &dayMoodNotes() const { return f_.dayMoodNotes; }
    const std::optional<MealStatus> &breakfastStatus() const { return f_.breakfastStatus; }
    const std::optional<QString> &breakfastNotes() const { return f_.breakfastNotes; }
    const std::optional<MealStatus> &morningSnackStatus() const { return f_.morningSnackStatus; }
    const std::optional<QString> &morningSnackNotes() const { return f_.morningSnackNotes; }
    const std::optional<MealStatus> &lunchStatus() const { return f_.lunchStatus; }
    const std::optional<QString> &lunchNotes() const { return f_.lunchNotes; }
    const std::optional<MealStatus> &afternoonSnackStatus() const { return f_.afternoonSnackStatus; }
    const std::optional<QString> &afternoonSnackNotes() const { return f_.afternoonSnackNotes; }
    const std::optional<QString> &teacherNote() const { return f_.teacherNote; }
    const std::optional<QString> &aiGeneratedMessage() const { return f_.aiGeneratedMessage; }
    const QList<PottyEntry> &pottyEntries() const { return f_.pottyEntries; }
    const QList<SleepEntry> &sleepEntries() const { return f_.sleepEntries; }
    const QList<NappyEntry> &nappyEntries() const { return f_.nappyEntries; }
    const QList<MilkEntry> &milkEntries() const { return f_.milkEntries; }
    int nappyPees() const { return f_.nappyPees; }
    int nappyPoos() const { return f_.nappyPoos; }
    int pottyPees() const { return f_.pottyPees; }
    int pottyPoos() const { return f_.pottyPoos; }
    int pottyAccidents() const { return f_.pottyAccidents; }
    const std::optional<QString> &pottyNotes() const { return f_.pottyNotes; }
    const std::optional<QString> &accidentsNotes() const { return f_.accidentsNotes; }
    bool sunscreenApplied() const { return f_.sunscreenApplied; }

private:
    Fields f_;
};

// A field of the child's day as this device shows it, in the backend's form:
// none for a day without a log, and for a presence not marked.
QJsonValue shownDayValue(const std::optional<DailyLog> &log, const QString &field);

} // namespace zumbel
