// The bodies of the function calls, read and checked before the database or
// the object store is touched: a refused body stores nothing.
#pragma once

#include "backend/server/http_types.h"
#include "backend/server/object_store.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace zumbel::backend {

// A photo caption is a line or two under the picture; longer text is refused.
inline constexpr qsizetype kMaxCaptionChars = 2000;

// A refused function call: status and the text of {"error": ...}, with
// {"code": ...} when the app tells this refusal from others.
class FunctionError : public std::runtime_error {
public:
    FunctionError(int httpStatus, const QString &text, const QString &errorCode = {})
        : std::runtime_error(text.toStdString()), status(httpStatus), message(text), code(errorCode)
    {
    }
    HttpResponse response() const;
    int status;
    QString message;
    QString code;
};

// The request body as a JSON object; throws FunctionError 400.
QJsonObject functionBody(const HttpRequest &request);

// A text field, trimmed; nullable lets it be absent or null (empty then).
QString functionTextField(const QJsonObject &body, const char *name, bool nullable);

// The photos function's action: "upload", "url", "avatar_upload" or
// "avatar_url"; throws FunctionError 400 for anything else.
QString photosAction(const QJsonObject &body);

struct PhotoUpload {
    QByteArray bytes;
    ImageType type;
    QString schoolId;
    std::optional<QString> classId;
    std::optional<QString> caption;
    QStringList childIds; // lower case, each once
    bool classPhoto = false;
};
PhotoUpload readPhotoUpload(const QJsonObject &body);

struct AvatarUpload {
    QByteArray bytes;
    QString type; // user | child
    QString targetId;
};
AvatarUpload readAvatarUpload(const QJsonObject &body);

struct StaffInvite {
    QString email; // lower case
    QString code;
    QString role;
    QString inviterName; // empty when not given
};
StaffInvite readStaffInvite(const QJsonObject &body);

} // namespace zumbel::backend
