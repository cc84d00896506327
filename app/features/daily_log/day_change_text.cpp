/*
 * Puts the stored fields of a day's log into the user's language, one line for each field in a
 * JSON object of kept values. dayKeptLines() walks the object, gives presence and absence reason
 * wordings of their own, and words the rest as a field name with its value or as cleared. An empty
 * text from valueText() is what marks a field as cleared, so it must stand for no value and
 * nothing else.
 */
#include "app/features/daily_log/day_change_text.h"

#include "platform/core/date_time.h"

#include <QHash>

namespace zumbel {

namespace {

// Maps stored field names to text keys, built on the first call and shared afterwards. A field
// left out here still gets a line, but under the general name dayFieldName() falls back to.
const QHash<QString, QString> &fieldKeys()
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("is_present"), QStringLiteral("dayFieldPresence")},
        {QStringLiteral("absence_reason"), QStringLiteral("dayFieldAbsenceReason")},
        {QStringLiteral("arrival_time"), QStringLiteral("dayFieldArrivalTime")},
        {QStringLiteral("arrival_mood"), QStringLiteral("dayFieldArrivalMood")},
        {QStringLiteral("arrival_mood_notes"), QStringLiteral("dayFieldArrivalMoodNotes")},
        {QStringLiteral("day_mood"), QStringLiteral("dayFieldDayMood")},
        {QStringLiteral("day_mood_notes"), QStringLiteral("dayFieldDayMoodNotes")},
        {QStringLiteral("breakfast_status"), QStringLiteral("dayFieldBreakfast")},
        {QStringLiteral("breakfast_notes"), QStringLiteral("dayFieldBreakfastNotes")},
        {QStringLiteral("morning_snack_status"), QStringLiteral("dayFieldMorningSnack")},
        {QStringLiteral("morning_snack_notes"), QStringLiteral("dayFieldMorningSnackNotes")},
        {QStringLiteral("lunch_status"), QStringLiteral("dayFieldLunch")},
        {QStringLiteral("lunch_notes"), QStringLiteral("dayFieldLunchNotes")},
        {QStringLiteral("afternoon_snack_status"), QStringLiteral("dayFieldAfternoonSnack")},
        {QStringLiteral("afternoon_snack_notes"), QStringLiteral("dayFieldAfternoonSnackNotes")},
        {QStringLiteral("teacher_note"), QStringLiteral("dayFieldTeacherNote")},
        {QStringLiteral("nappy_pees"), QStringLiteral("dayFieldNappyPees")},
        {QStringLiteral("nappy_poos"), QStringLiteral("dayFieldNappyPoos")},
        {QStringLiteral("potty_pees"), QStringLiteral("dayFieldPottyPees")},
        {QStringLiteral("potty_poos"), QStringLiteral("dayFieldPottyPoos")},
        {QStringLiteral("potty_accidents"), QStringLiteral("dayFieldPottyAccidents")},
        {QStringLiteral("potty_notes"), QStringLiteral("dayFieldPottyNotes")},
        {QStringLiteral("accidents_notes"), QStringLiteral("dayFieldAccidentsNotes")},
        {QStringLiteral("sunscreen_applied"), QStringLiteral("dayFieldSunscreen")},
    };
    return keys;
}

// The stored value in words; empty for none.
QString valueText(const AppLocalizations &texts, const QString &field, const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    // dayKeptLines() words a boolean is_present itself, so what arrives here is a flag such as
    // sunscreen_applied.
    if (value.isBool())
        return texts.text(value.toBool() ? QStringLiteral("dayValueApplied") : QStringLiteral("dayValueNotApplied"));
    // A count of zero gives "0", not an empty text, and so reads as a value instead of as cleared.
    if (value.isDouble())
        return QString::number(value.toInt());
    const QString text = value.toString();
    // Text of nothing but spaces counts as none.
    if (text.trimmed().isEmpty())
        return QString();
    if (field == QLatin1String("arrival_time")) {
        const QDateTime time = platform::core::parseInstant(text);
        // Shown in the device's time zone: 06:30 UTC reads 08:30 where local time is two hours
        // ahead. Text that does not parse is shown as stored.
        return time.isValid() ? time.toLocalTime().toString(QStringLiteral("HH:mm")) : text;
    }
    static const QHash<QString, QString> words{
        {QStringLiteral("happy"), QStringLiteral("moodHappy")},
        {QStringLiteral("tired"), QStringLiteral("moodTired")},
        {QStringLiteral("upset"), QStringLiteral("moodUpset")},
        {QStringLiteral("unwell"), QStringLiteral("moodUnwell")},
        {QStringLiteral("ate_well"), QStringLiteral("mealAteWell")},
        {QStringLiteral("ate_some"), QStringLiteral("mealAteSome")},
        {QStringLiteral("ate_none"), QStringLiteral("mealAteNone")},
    };
    // Free text is kept out of the lookup: "happy" in day_mood becomes the translated mood, but a
    // day_mood_notes of "happy" stays as typed. A code missing from the table falls through and is
    // shown as stored.
    if (!field.endsWith(QLatin1String("_notes")) && field != QLatin1String("teacher_note") &&
        field != QLatin1String("absence_reason") && words.contains(text))
        return texts.text(words.value(text));
    // A long note is named by its beginning.
    constexpr int kShown = 60;
    // 60 characters are shown whole; 61 become the first 60 and the ellipsis. Trimming after the
    // cut keeps a space from standing before the ellipsis.
    return text.size() > kShown ? text.left(kShown).trimmed() + QStringLiteral("…") : text;
}

} // namespace

QString dayFieldName(const AppLocalizations &texts, const QString &field)
{
    // value() gives an empty string for an unlisted field and adds nothing to the shared table.
    const QString key = fieldKeys().value(field);
    return key.isEmpty() ? texts.text(QStringLiteral("dayFieldDailyLog")) : texts.text(key);
}

// Lines follow the object's alphabetical key order, not that of the table above, so absence_reason
// comes before is_present. An empty object gives no lines.
QStringList dayKeptLines(const AppLocalizations &texts, const QString &childName, const QJsonObject &kept)
{
    QStringList lines;
    const QString child = QStringLiteral("child");
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
        const QString &field = it.key();
        // A null is_present is not a boolean: it passes on to the general wording below and reads
        // as cleared.
        if (field == QLatin1String("is_present") && it.value().isBool()) {
            lines << texts.format(it.value().toBool() ? QStringLiteral("dayKeptPresent")
                                                      : QStringLiteral("dayKeptAbsent"),
                                  {{child, childName}});
            continue;
        }
        const QString value = valueText(texts, field, it.value());
        // A reason goes with a mark of absence unchosen: one given elsewhere
        // stays, and nothing of the user's was lost.
        if (field == QLatin1String("absence_reason") && !value.isEmpty()) {
            lines << texts.format(QStringLiteral("dayKeptReason"),
                                  {{child, childName}, {QStringLiteral("value"), value}});
            continue;
        }
        // An absence_reason without text ends up here too and is reported as cleared.
        if (value.isEmpty())
            lines << texts.format(QStringLiteral("dayKeptCleared"),
                                  {{child, childName}, {QStringLiteral("field"), dayFieldName(texts, field)}});
        else
            lines << texts.format(QStringLiteral("dayKeptValue"),
                                  {{child, childName},
                                   {QStringLiteral("field"), dayFieldName(texts, field)},
                                   {QStringLiteral("value"), value}});
    }
    return lines;
}

} // namespace zumbel
