// How audit rows read: the action's colour and icon, the table's label, the
// one-line summary of a record, the field differences of an update and the
// text forms of values. Records come as JSON objects, whose keys Qt (like
// jsonb) holds in name order, so "the record's order" is name order here.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace zumbel::audit {

struct FieldChange {
    QString fieldLabel;
    QString oldValue;
    QString newValue;
    bool operator==(const FieldChange &) const = default;
};

QColor actionColor(const std::optional<QString> &action);
QString actionIcon(const std::optional<QString> &action);
// "unknown" for none, else every "_" read as a blank.
QString tableLabel(const std::optional<QString> &name);
// "d MMM yyyy, HH:mm" in local time with English month names; "" for unreadable text.
QString formatDate(const QString &text);

// A value as text: strings as they are, "true"/"false", "null", whole
// numbers without a fraction, objects and lists as compact JSON.
QString textForm(const QJsonValue &value);
// "<label>: <value>", booleans as Yes/No, values over 40 characters cut to 37 and "…".
QString formatField(const QString &key, const QJsonValue &value);
// Cuts text longer than limit to its first limit - 3 characters and "…".
QString cut(const QString &text, int limit);

// The record's side of a row: old data for "DELETE", else new data; a side
// that is not an object is none.
std::optional<QJsonObject> recordOf(const std::optional<QString> &action, const QJsonObject &row);
QString changeSummary(const std::optional<QString> &action, const std::optional<QJsonObject> &newData,
                      const std::optional<QJsonObject> &oldData);
QList<FieldChange> computeChanges(const std::optional<QJsonObject> &oldData, const std::optional<QJsonObject> &newData);
// The (label, value) rows of an inserted or deleted record: no ignored keys,
// no nulls, values over 100 characters cut to 97 and "…".
QList<QPair<QString, QString>> dataRows(const QJsonObject &record);

// A side of an audit row ("new_data" / "old_data") when it is an object.
std::optional<QJsonObject> side(const QJsonObject &row, const QString &key);

} // namespace zumbel::audit
