/*
 * Builds one error value from whatever a failed HTTP answer holds. A JSON object is searched for
 * its message and code under several alternative keys, while any other body, a JSON array
 * included, becomes a page error carrying the trimmed text. Both paths fall back to the status
 * number, so the message is never empty.
 */
#include "platform/backend/response_error.h"

#include "platform/core/json_reader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zumbel::platform::backend {
namespace {

// Objects, arrays and numbers come back as JSON text; null, booleans and absent keys give an empty
// string, which firstText takes as not found.
QString text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::fromUtf8(core::toJsonText(value));
    if (value.isObject() || value.isArray())
        return QString::fromUtf8(core::toJsonText(value));
    return {};
}

// The order of keys is their priority, and a key with an empty value is passed over.
QString firstText(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString value = text(object.value(QLatin1String(key)));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

core::BackendError responseError(const HttpResponse &response)
{
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        QString message = firstText(o, {"message", "msg", "error_description", "error"});
        QString code = firstText(o, {"error_code", "code"});
        // With {"error":"invalid_grant","error_description":"Bad login"} the message is "Bad
        // login" and the code "invalid_grant". When error already served as the message, the code
        // stays empty.
        if (code.isEmpty() && o.value(QStringLiteral("error")).isString() &&
            message != o.value(QStringLiteral("error")).toString())
            code = o.value(QStringLiteral("error")).toString();
        if (message.isEmpty())
            message = QStringLiteral("HTTP %1").arg(response.status);
        return core::BackendError(response.status, code, message, text(o.value(QStringLiteral("details"))),
                                  text(o.value(QStringLiteral("hint"))));
    }
    QString body = QString::fromUtf8(response.body).trimmed();
    if (body.isEmpty())
        body = QStringLiteral("HTTP %1").arg(response.status);
    return core::BackendError::page(response.status, body);
}

core::BackendError pageAnswerError(const HttpResponse &response)
{
    return core::BackendError::page(
        response.status,
        QStringLiteral("HTTP %1 answer that is not the backend's (%2)")
            .arg(response.status)
            .arg(QString::fromLatin1(response.header("Content-Type").value_or(QByteArray()))));
}

} // namespace zumbel::platform::backend
