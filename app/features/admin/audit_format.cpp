/*
 * Turns raw audit rows into the colours, icons and short texts that the tile and the detail sheet
 * show. Values pass through textForm(), which gives each JSON type one text form; the summary, the
 * differences and the record rows build on it and on label() and cut(). Two sets of ignored keys
 * keep ids and timestamps out of the results. The functions hold no state beyond constant tables,
 * and missing or odd input leads to empty results or fallback texts instead of errors.
 */
#include "app/features/admin/audit_format.h"

#include "platform/core/date_time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>
#include <cmath>

namespace zumbel::audit {

namespace {

// The order is the priority: changeSummary() shows the first three of these that hold a value.
const QStringList &summaryKeys()
{
    static const QStringList keys{"full_name", "name",       "title",     "email",       "role",
                                  "code",      "first_name", "last_name", "description", "status",
                                  "severity",  "is_active",  "is_used",   "body"};
    return keys;
}

const QSet<QString> &recordIgnored()
{
    static const QSet<QString> keys{"id",         "school_id",  "class_id",        "user_id",     "child_id",
                                    "created_at", "updated_at", "announcement_id", "daily_log_id"};
    return keys;
}

// Shorter than recordIgnored(): announcement_id and daily_log_id are absent here, so an update
// that changes one of them is listed as a difference.
const QSet<QString> &differenceIgnored()
{
    static const QSet<QString> keys{"id", "school_id", "class_id", "user_id", "child_id", "created_at", "updated_at"};
    return keys;
}

QString label(const QString &key)
{
    return QString(key).replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

// An UPDATE, an unknown action and a missing one all fall through to the last colour; actionIcon()
// branches the same way.
QColor actionColor(const std::optional<QString> &action)
{
    if (action == QStringLiteral("INSERT"))
        return QColor(0xB8, 0xE0, 0xC8);
    if (action == QStringLiteral("DELETE"))
        return QColor(0xE7, 0x9A, 0x9A);
    return QColor(0xF5, 0xC4, 0x30);
}

QString actionIcon(const std::optional<QString> &action)
{
    if (action == QStringLiteral("INSERT"))
        return QStringLiteral("add_circle_outline");
    if (action == QStringLiteral("DELETE"))
        return QStringLiteral("remove_circle_outline");
    return QStringLiteral("edit");
}

QString tableLabel(const std::optional<QString> &name)
{
    return name ? label(*name) : QStringLiteral("unknown");
}

QString formatDate(const QString &text)
{
    const QDateTime instant = platform::core::parseInstant(text);
    if (!instant.isValid())
        return QString();
    return QLocale(QLocale::English).toString(instant, QStringLiteral("d MMM yyyy, HH:mm"));
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly and the cast to
        // qint64 cannot overflow. So 3.0 reads "3", while 2.5 and larger values take the general
        // form.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // Null and undefined share this text, so computeChanges() sees an absent key and a null as
    // equal.
    default:
        return QStringLiteral("null");
    }
}

QString cut(const QString &text, int limit)
{
    // The limit must be above 3 for the cut to leave any text. With 40, a text of 40 characters
    // stays whole and one of 41 becomes 37 and "…". Lengths count UTF-16 units.
    return text.size() > limit ? text.left(limit - 3) + QStringLiteral("…") : text;
}

QString formatField(const QString &key, const QJsonValue &value)
{
    // Booleans are caught first because textForm() would write "true": is_active reads "is active:
    // Yes".
    if (value.isBool())
        return label(key) + QStringLiteral(": ") + (value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No"));
    // Trimmed before the cut, so blanks at the ends do not use up the 40 characters.
    return label(key) + QStringLiteral(": ") + cut(textForm(value).trimmed(), 40);
}

std::optional<QJsonObject> side(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
}

std::optional<QJsonObject> recordOf(const std::optional<QString> &action, const QJsonObject &row)
{
    return side(row, action == QStringLiteral("DELETE") ? QStringLiteral("old_data") : QStringLiteral("new_data"));
}

// Joins up to three fields of the record, preferred keys first. For full_name "Ada", role
// "teacher", status "active" and is_active true, the result is "full name: Ada · role: teacher ·
// status: active"; is_active comes fourth and is dropped. Without a usable record the result is
// empty, and AuditTile then hides its summary.
QString changeSummary(const std::optional<QString> &action, const std::optional<QJsonObject> &newData,
                      const std::optional<QJsonObject> &oldData)
{
    const std::optional<QJsonObject> &data = action == QStringLiteral("DELETE") ? oldData : newData;
    if (!data || data->isEmpty())
        return QString();
    QStringList parts;
    for (const QString &key : summaryKeys()) {
        const QJsonValue value = data->value(key);
        if (value.isUndefined() || value.isNull() || textForm(value).isEmpty())
            continue;
        parts << formatField(key, value);
    }
    // Fallback for records with none of the preferred keys: the first three fields that are
    // neither ignored nor null, so an amount of 12.5 beside a child_id gives "amount: 12.5".
    if (parts.isEmpty()) {
        for (auto it = data->begin(); it != data->end() && parts.size() < 3; ++it) {
            if (recordIgnored().contains(it.key()) || it.value().isNull())
                continue;
            parts << formatField(it.key(), it.value());
        }
    }
    return parts.mid(0, 3).join(QStringLiteral(" · "));
}

QList<FieldChange> computeChanges(const std::optional<QJsonObject> &oldData, const std::optional<QJsonObject> &newData)
{
    QList<FieldChange> changes;
    if (!oldData || !newData)
        return changes;
    // Only for display: an absent or null value appears as a dash, whereas the comparison below
    // uses textForm().
    const auto shown = [](const QJsonValue &value) {
        return value.isNull() || value.isUndefined() ? QStringLiteral("—") : textForm(value);
    };
    // Walks the keys of the new side, so a key found only in the old data gives no entry. A key
    // that is new and null gives none either, since both texts are "null".
    for (auto it = newData->begin(); it != newData->end(); ++it) {
        if (differenceIgnored().contains(it.key()))
            continue;
        const QJsonValue before = oldData->value(it.key());
        if (textForm(before) == textForm(it.value()))
            continue;
        changes << FieldChange{label(it.key()), shown(before), shown(it.value())};
    }
    return changes;
}

QList<QPair<QString, QString>> dataRows(const QJsonObject &record)
{
    QList<QPair<QString, QString>> rows;
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (recordIgnored().contains(it.key()) || it.value().isNull())
            continue;
        rows << qMakePair(label(it.key()), cut(textForm(it.value()), 100));
    }
    return rows;
}

} // namespace zumbel::audit
