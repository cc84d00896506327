// A parent or guardian of a family (a `parent_records` row).
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class ParentRecord {
public:
    struct Fields {
        QString id{};
        QString fullName{};
        std::optional<QString> email{};
        std::optional<QString> phone{};
        QString relationship = QStringLiteral("guardian");
        bool isPrimaryContact = false;
        bool isBillingContact = false;
        bool isEmergencyContact = false;
        std::optional<QString> userId{}; // set once the parent has joined
    };

    explicit ParentRecord(Fields fields);

    // Also requires "school_id" and "family_id" as text and "created_at" as a
    // date text, and checks "invite_code" (text or null).
    static ParentRecord fromMap(const QJsonObject &row);

    const QString &id() const { return f_.id; }
    const QString &fullName() const { return f_.fullName; }
    const std::optional<QString> &email() const { return f_.email; }
    const std::optional<QString> &phone() const { return f_.phone; }
    const QString &relationship() const { return f_.relationship; }
    bool isPrimaryContact() const { return f_.isPrimaryContact; }
    bool isBillingContact() const { return f_.isBillingContact; }
    bool isEmergencyContact() const { return f_.isEmergencyContact; }
    const std::optional<QString> &userId() const { return f_.userId; }

private:
    Fields f_;
};

} // namespace zumbel
