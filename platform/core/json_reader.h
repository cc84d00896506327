// Strict readers over Qt's JSON values: a missing or wrongly typed field fails
// with a DecodeError naming it, so a bad backend row never becomes a quiet default.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

namespace zumbel::platform::core {

class JsonReader {
public:
    // context names the record in error messages ("children.first_name").
    explicit JsonReader(QJsonObject object, QString context = {});

    const QJsonObject &object() const { return object_; }
    bool has(const QString &key) const { return object_.contains(key); }
    // Absent or JSON null.
    bool isNull(const QString &key) const;

    QString string(const QString &key) const;
    std::optional<QString> optString(const QString &key) const;

    // Integers refuse fractional numbers (20.5) and numbers out of 64-bit range.
    qint64 integer(const QString &key) const;
    std::optional<qint64> optInteger(const QString &key) const;
    int int32(const QString &key) const;
    std::optional<int> optInt32(const QString &key) const;

    double number(const QString &key) const;
    std::optional<double> optNumber(const QString &key) const;

    bool boolean(const QString &key) const;
    std::optional<bool> optBoolean(const QString &key) const;

    QJsonObject objectAt(const QString &key) const;
    std::optional<QJsonObject> optObject(const QString &key) const;
    QJsonArray array(const QString &key) const;
    std::optional<QJsonArray> optArray(const QString &key) const;
    // Every element must be text.
    QStringList stringList(const QString &key) const;

    // "yyyy-MM-dd".
    QDate date(const QString &key) const;
    std::optional<QDate> optDate(const QString &key) const;
    // An ISO 8601 instant converted to local time.
    QDateTime instant(const QString &key) const;
    std::optional<QDateTime> optInstant(const QString &key) const;
    // An ISO 8601 instant in the zone its text names (or local without one).
    QDateTime instantAsWritten(const QString &key) const;
    std::optional<QDateTime> optInstantAsWritten(const QString &key) const;

    // Fails naming key; for record readers with their own checks.
    [[noreturn]] void fail(const QString &key, const QString &problem) const;

private:
    QJsonValue required(const QString &key) const;
    QString fieldName(const QString &key) const;

    QJsonObject object_;
    QString context_;
};

// Integer out of a JSON value, refusing fractions; field names the value in errors.
qint64 jsonToInteger(const QJsonValue &value, const QString &field);

// Compact JSON text of a value; doubles keep full round-trip precision.
QByteArray toJsonText(const QJsonValue &value);
QJsonValue parseJsonText(const QByteArray &text, const QString &what = QStringLiteral("document"));

} // namespace zumbel::platform::core
