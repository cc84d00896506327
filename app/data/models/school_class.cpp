/*
 * Builds a class record from a row and turns a stored colour text into a QColor. The record keeps
 * the colour as text; a caller converts it with classColor and brings its own fallback.
 */
#include "app/data/models/school_class.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

SchoolClass::SchoolClass(Fields fields) : f_(std::move(fields)) { }

SchoolClass SchoolClass::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("classes"));
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    f.name = r.string(QStringLiteral("name"));
    r.string(QStringLiteral("school_id"));
    f.color = r.optString(QStringLiteral("color"));
    f.ageGroup = r.optString(QStringLiteral("age_group"));
    f.capacity = r.optInt32(QStringLiteral("capacity"));
    r.optBoolean(QStringLiteral("is_active"));
    // The embedded list wins even when empty: [] gives 0 and "child_count" is not read.
    if (const auto children = r.optArray(QStringLiteral("children")))
        f.childCount = int(children->size());
    else
        f.childCount = r.optInt32(QStringLiteral("child_count")).value_or(0);
    return SchoolClass(std::move(f));
}

QColor classColor(const std::optional<QString> &text, const QColor &fallback)
{
    if (!text)
        return fallback;
    QString digits = *text;
    digits.remove(QLatin1Char('#'));
    bool ok = false;
    // The prefix is the alpha byte: "#336699" becomes "FF336699" and so the opaque 0xFF336699.
    const qulonglong value = (QStringLiteral("FF") + digits).toULongLong(&ok, 16);
    if (!ok)
        return fallback;
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

} // namespace zumbel
