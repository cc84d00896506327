// One invoice line of one child (a `fee_assignments` row with the embedded
// child, its family and class, and the fee it bills).
#pragma once

#include "app/data/models/billing_enums.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class FeeAssignmentWithDetails {
public:
    struct Fields {
        QString id{};
        QString childFirstName{};
        QString childLastName{};
        std::optional<QString> familyName{};
        std::optional<QString> className{};
        QString feeName{};
        QDateTime dueDate{};
        bool dueDateKnown = true; // false: dueDate is the moment of reading
        std::optional<QDateTime> billingPeriodStart{};
        double baseAmount = 0;
        double discountPct = 0;
        double finalAmount = 0;
        FeeAssignmentStatus status = FeeAssignmentStatus::pending;
        long long paidCents = 0; // the payments recorded on the line
    };

    explicit FeeAssignmentWithDetails(Fields fields);

    // A missing or unreadable due date is the moment of reading. Also requires
    // "fee_id" and "child_id" as text and "created_at" as a date text, and
    // checks "notes" and the child's "family_id" (text or null). The embedded
    // "payments" (their "amount"), when read along, give what was paid.
    static FeeAssignmentWithDetails fromMap(const QJsonObject &row);

    // What is still owed on a line, in whole cents: its total less the
    // payments recorded on it, never below nothing; a paid or cancelled line
    // owes nothing. Every figure of money owed comes from here.
    static long long owedCents(FeeAssignmentStatus status, double finalAmount, long long paidCents);
    // The amounts of a row's embedded "payments" (absent or null: none) in whole cents.
    static long long paidCentsOf(const QJsonObject &row, const QString &table);

    const QString &id() const { return f_.id; }
    const QString &childFirstName() const { return f_.childFirstName; }
    const QString &childLastName() const { return f_.childLastName; }
    const std::optional<QString> &familyName() const { return f_.familyName; }
    const std::optional<QString> &className() const { return f_.className; }
    const QString &feeName() const { return f_.feeName; }
    const QDateTime &dueDate() const { return f_.dueDate; }
    const std::optional<QDateTime> &billingPeriodStart() const { return f_.billingPeriodStart; }
    double baseAmount() const { return f_.baseAmount; }
    double discountPct() const { return f_.discountPct; }
    double finalAmount() const { return f_.finalAmount; }
    FeeAssignmentStatus status() const { return f_.status; }
    long long paidCents() const { return f_.paidCents; }
    long long owedCents() const { return owedCents(f_.status, f_.finalAmount, f_.paidCents); }
    double owed() const { return double(owedCents()) / 100.0; }

    QString childFullName() const;
    // The one overdue rule of every screen, list and figure: stored as overdue,
    // or still open (pending or partial) past a known due date. Nothing
    // writes "overdue", so the date decides.
    static bool countsAsOverdue(FeeAssignmentStatus status, const std::optional<QDateTime> &dueDate,
                                const QDateTime &now);
    bool isOverdue(const QDateTime &now) const;
    // The status a screen shows: overdue by the rule above, else as stored.
    FeeAssignmentStatus shownStatus(const QDateTime &now) const;
    FeeAssignmentStatus shownStatus() const { return shownStatus(QDateTime::currentDateTime()); }
    // Whether a list filtered by status shows the line: the lines whose
    // shown status it is, and under partial also the part-paid ones past
    // their due date (shown as overdue).
    bool listedUnder(FeeAssignmentStatus status, const QDateTime &now) const;

    // Whole 24-hour periods since the due date; 0 before it.
    int daysOverdue() const;
    int daysOverdue(const QDateTime &now) const;

private:
    Fields f_;
};

} // namespace zumbel
