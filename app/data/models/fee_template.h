// A fee the school charges, for all classes or one (a `fee_templates` row
// with the embedded class name).
#pragma once

#include "app/data/models/billing_enums.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class FeeTemplate {
public:
    struct Fields {
        QString id{};
        std::optional<QString> classId{}; // none: every class
        std::optional<QString> className{};
        QString name{};
        double baseAmount = 0;
        FeeType type = FeeType::recurring;
        FeeCategory category = FeeCategory::tuition;
        bool applySiblingDiscount = false;
        bool isActive = true;
    };

    explicit FeeTemplate(Fields fields);

    // Also requires "school_id" as text and "created_at" as a date text.
    static FeeTemplate fromMap(const QJsonObject &row);

    const QString &id() const { return f_.id; }
    const std::optional<QString> &classId() const { return f_.classId; }
    const std::optional<QString> &className() const { return f_.className; }
    const QString &name() const { return f_.name; }
    double baseAmount() const { return f_.baseAmount; }
    FeeType type() const { return f_.type; }
    FeeCategory category() const { return f_.category; }
    bool applySiblingDiscount() const { return f_.applySiblingDiscount; }
    bool isActive() const { return f_.isActive; }

    // A class's own active tuition template bills that class's children in
    // place of the all-classes tuition template.
    bool isAllClassesTuition() const { return f_.category == FeeCategory::tuition && !f_.classId; }
    bool replacesAllClassesTuition() const { return f_.isActive && f_.category == FeeCategory::tuition && f_.classId; }

private:
    Fields f_;
};

} // namespace zumbel
