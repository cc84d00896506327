/*
 * Turns the JSON body of a function call into a checked struct, or throws a FunctionError that
 * response() makes into the HTTP answer. functionBody parses the request; the read functions then
 * take their fields through small helpers that keep no state. The first failed check ends the
 * call, so a client hears of one fault at a time. In optional fields null counts as absent, while
 * a value of the wrong type is refused rather than ignored.
 */
#include "backend/server/function_requests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace zumbel::backend {

namespace {

// \z, not $: "$" also matches before a final newline, which would let
// "<id>\n" through to the SQL casts and into object keys.
bool isUuid(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    return pattern.match(text).hasMatch();
}

// Does not return, so code after a failed check may use the value: readPhotoUpload dereferences
// its image type right after the test.
[[noreturn]] void refuse(int status, const QString &message)
{
    throw FunctionError(status, message);
}

QString uuidField(const QJsonObject &body, const char *name)
{
    const QJsonValue v = body.value(QLatin1String(name));
    if (!v.isString() || !isUuid(v.toString()))
        refuse(400, QStringLiteral("%1 must be an id").arg(QLatin1String(name)));
    // Lower case gives each id one spelling, so ids sent in different case compare equal as text.
    return v.toString().toLower();
}

std::optional<QString> optionalUuid(const QJsonObject &body, const char *name)
{
    const QJsonValue v = body.value(QLatin1String(name));
    // An empty string is neither null nor absent: it goes on to uuidField and is refused.
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return uuidField(body, name);
}

QByteArray decodeFile(const QJsonObject &body)
{
    const QJsonValue v = body.value(QStringLiteral("file_base64"));
    if (!v.isString() || v.toString().isEmpty())
        refuse(400, QStringLiteral("file_base64 is required"));
    // Without the abort flag Qt skips characters outside the Base64 alphabet and returns altered
    // bytes; with it a "data:image/png;base64," prefix or a line break makes the decoding fail.
    auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        refuse(400, QStringLiteral("file_base64 is not valid Base64"));
    return decoded.decoded;
}

} // namespace

HttpResponse FunctionError::response() const
{
    QJsonObject body{{QStringLiteral("error"), message}};
    if (!code.isEmpty())
        body.insert(QStringLiteral("code"), code);
    return HttpResponse::json(status, body);
}

QJsonObject functionBody(const HttpRequest &request)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        refuse(400, QStringLiteral("The body must be a JSON object"));
    return doc.object();
}

QString functionTextField(const QJsonObject &body, const char *name, bool nullable)
{
    const QJsonValue v = body.value(QLatin1String(name));
    if (v.isString() && !v.toString().trimmed().isEmpty())
        return v.toString().trimmed();
    // Blank text does not count as "not given": "  " throws even when nullable, while null returns
    // an empty string.
    if (nullable && (v.isNull() || v.isUndefined()))
        return {};
    throw FunctionError(400, QStringLiteral("%1 is required").arg(QLatin1String(name)));
}

QString photosAction(const QJsonObject &body)
{
    // A missing or non-text action reads as an empty string, which matches none of the names.
    const QString action = body.value(QStringLiteral("action")).toString();
    if (action != QLatin1String("upload") && action != QLatin1String("url") &&
        action != QLatin1String("avatar_upload") && action != QLatin1String("avatar_url"))
        refuse(400, QStringLiteral("Unknown action"));
    return action;
}

PhotoUpload readPhotoUpload(const QJsonObject &body)
{
    PhotoUpload out;
    out.bytes = decodeFile(body);
    const auto type = sniffImage(out.bytes);
    if (!type)
        refuse(400, QStringLiteral("The file is not an image"));
    out.type = *type;
    out.schoolId = uuidField(body, "school_id");
    out.classId = optionalUuid(body, "class_id");
    const QJsonValue caption = body.value(QStringLiteral("caption"));
    if (!caption.isString() && !caption.isNull() && !caption.isUndefined())
        refuse(400, QStringLiteral("caption must be a text or null"));
    // size() counts UTF-16 units, and most emoji take two: 1000 of those pass, 1001 are refused.
    if (caption.isString() && caption.toString().size() > kMaxCaptionChars)
        refuse(400, QStringLiteral("caption must be at most %1 characters").arg(kMaxCaptionChars));
    // An empty caption is kept as a set but empty value; a null or absent one leaves the optional
    // unset.
    if (caption.isString())
        out.caption = caption.toString();
    const QJsonValue children = body.value(QStringLiteral("child_ids"));
    if (!children.isArray() && !children.isNull() && !children.isUndefined())
        refuse(400, QStringLiteral("child_ids must be a list of ids"));
    for (const QJsonValue &c : children.toArray()) {
        if (!c.isString() || !isUuid(c.toString()))
            refuse(400, QStringLiteral("child_ids must be a list of ids"));
        if (!out.childIds.contains(c.toString().toLower()))
            out.childIds << c.toString().toLower();
    }
    const QJsonValue classPhoto = body.value(QStringLiteral("is_class_photo"));
    if (!classPhoto.isBool() && !classPhoto.isNull() && !classPhoto.isUndefined())
        refuse(400, QStringLiteral("is_class_photo must be true or false"));
    out.classPhoto = classPhoto.toBool();
    return out;
}

AvatarUpload readAvatarUpload(const QJsonObject &body)
{
    AvatarUpload out;
    out.bytes = decodeFile(body);
    if (!sniffImage(out.bytes))
        refuse(400, QStringLiteral("The file is not an image"));
    // Says whose picture this is, not the image format; the sniffed format serves as a check and
    // is not kept.
    out.type = body.value(QStringLiteral("type")).toString();
    if (out.type != QLatin1String("user") && out.type != QLatin1String("child"))
        refuse(400, QStringLiteral("type must be user or child"));
    out.targetId = uuidField(body, "target_id");
    return out;
}

StaffInvite readStaffInvite(const QJsonObject &body)
{
    StaffInvite out;
    out.email = functionTextField(body, "to_email", false).toLower();
    static const QRegularExpression emailPattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (out.email.size() > 255 || !emailPattern.match(out.email).hasMatch())
        throw FunctionError(400, QStringLiteral("to_email is not an e-mail address"));
    out.code = functionTextField(body, "invite_code", false);
    out.role = functionTextField(body, "role", false);
    out.inviterName = functionTextField(body, "invited_by_name", true);
    // Called for its check alone: a number or blank text is refused, and a valid name is not kept.
    functionTextField(body, "school_name", true);
    return out;
}

} // namespace zumbel::backend
