// A class of the school (a `classes` row, usually with its child rows embedded).
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class SchoolClass {
public:
    struct Fields {
        QString id{};
        QString name{};
        std::optional<QString> color{}; // "#RRGGBB"
        std::optional<QString> ageGroup{};
        std::optional<int> capacity{};
        int childCount = 0;
    };

    explicit SchoolClass(Fields fields);

    // childCount: the length of an embedded "children" list, else
    // "child_count", else 0. Also requires "school_id" as text and checks
    // "is_active" (a boolean or null).
    static SchoolClass fromMap(const QJsonObject &row);

    const QString &id() const { return f_.id; }
    const QString &name() const { return f_.name; }
    const std::optional<QString> &color() const { return f_.color; }
    const std::optional<QString> &ageGroup() const { return f_.ageGroup; }
    const std::optional<int> &capacity() const { return f_.capacity; }
    int childCount() const { return f_.childCount; }

private:
    Fields f_;
};

// A stored class colour ("#RRGGBB"): every "#" removed, "FF" put in front and
// read as hexadecimal ARGB (low 32 bits); text that does not read gives fallback.
QColor classColor(const std::optional<QString> &text, const QColor &fallback);

} // namespace zumbel
