// Helpers for the record reader tests: JSON rows from text, the field a
// DecodeError names, instants in a fixed zone.
#pragma once

#include "platform/core/errors.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

inline void PrintTo(const QDate &value, std::ostream *os)
{
    *os << value.toString(Qt::ISODate).toStdString();
}

inline void PrintTo(const QDateTime &value, std::ostream *os)
{
    *os << value.toString(Qt::ISODateWithMs).toStdString() << " (spec " << int(value.timeSpec()) << ')';
}

namespace zumbel::test {

inline QJsonObject row(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return doc.object();
}

// A copy of base with key set to the JSON value given as text ("null", "1", "\"x\"").
inline QJsonObject with(QJsonObject base, const QString &key, const char *jsonValue)
{
    base.insert(key, QJsonDocument::fromJson(QByteArray("[") + jsonValue + "]").array().first());
    return base;
}

inline QJsonObject without(QJsonObject base, const QString &key)
{
    base.remove(key);
    return base;
}

// The field named by the DecodeError that read() throws, or "<no error>".
inline QString failingField(const std::function<void()> &read)
{
    try {
        read();
    } catch (const platform::core::DecodeError &e) {
        return e.field();
    }
    return QStringLiteral("<no error>");
}

inline QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

inline QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

} // namespace zumbel::test
