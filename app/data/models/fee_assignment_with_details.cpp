/*
 * Flattens an invoice line and its embedded child, fee and payments into one record, then works
 * out what is owed and how the line is shown. Reading goes through fromMap, with a nested reader
 * for each embedded object. The overdue questions form a chain: countsAsOverdue holds the rule,
 * isOverdue feeds it the record's fields, and shownStatus and listedUnder build on that answer.
 * The static functions take plain values, so the same rules apply where no record has been built.
 */
#include "app/data/models/fee_assignment_with_details.h"

#include "app/data/models/record_reading.h"
#include "platform/core/json_reader.h"
#include "shared/rand_format.h"

#include <algorithm>

namespace zumbel {

using platform::core::JsonReader;

namespace {

// Starts the context given to each reader; nested readers append their path, as in
// "fee_assignments.children.families".
const QString table = QStringLiteral("fee_assignments");

// An embedded object; absent or null reads as an empty one.
QJsonObject embedded(const JsonReader &r, const QString &key)
{
    return r.optObject(key).value_or(QJsonObject{});
}

// An absent value, one that is not text and a text that does not parse all come back as nullopt.
std::optional<QDateTime> lenientDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QDateTime parsed = record_reading::parseDateTimeAsWritten(value.toString());
    return parsed.isValid() ? std::optional(parsed) : std::nullopt;
}

} // namespace

FeeAssignmentWithDetails::FeeAssignmentWithDetails(Fields fields) : f_(std::move(fields)) { }

FeeAssignmentWithDetails FeeAssignmentWithDetails::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, table);
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    // Read for the check alone; the values are dropped.
    r.string(QStringLiteral("fee_id"));
    r.string(QStringLiteral("child_id"));

    // Without an embedded child the names become empty strings, while familyName and className
    // stay unset.
    const JsonReader child(embedded(r, QStringLiteral("children")), table + QStringLiteral(".children"));
    f.childFirstName = child.optString(QStringLiteral("first_name")).value_or(QString());
    f.childLastName = child.optString(QStringLiteral("last_name")).value_or(QString());
    child.optString(QStringLiteral("family_id"));
    if (const auto family = child.optObject(QStringLiteral("families")))
        f.familyName =
            JsonReader(*family, table + QStringLiteral(".children.families")).optString(QStringLiteral("display_name"));
    if (const auto classes = child.optObject(QStringLiteral("classes")))
        f.className =
            JsonReader(*classes, table + QStringLiteral(".children.classes")).optString(QStringLiteral("name"));

    const JsonReader fee(embedded(r, QStringLiteral("fees")), table + QStringLiteral(".fees"));
    f.feeName = fee.optString(QStringLiteral("name")).value_or(QString());
    // Takes the raw value instead of asking the reader for text, so a due date of the wrong type
    // ends up as unknown in lenientDate.
    const std::optional<QDateTime> due = lenientDate(fee.object().value(QStringLiteral("due_date")));
    f.dueDate = due.value_or(QDateTime::currentDateTime());
    // Keeps a real due date apart from the substitute above; isOverdue depends on this flag.
    f.dueDateKnown = due.has_value();
    if (const auto start = fee.optString(QStringLiteral("billing_period_start")))
        f.billingPeriodStart = lenientDate(*start);

    f.baseAmount = r.number(QStringLiteral("base_amount"));
    f.discountPct = r.number(QStringLiteral("discount_pct"));
    f.finalAmount = r.number(QStringLiteral("final_amount"));
    f.status = feeAssignmentStatusFromString(r.optString(QStringLiteral("status")));
    // Summed here once, so owedCents() later needs no access to the row.
    f.paidCents = paidCentsOf(row, table);
    r.optString(QStringLiteral("notes"));
    record_reading::dateTimeAsWritten(r, QStringLiteral("created_at"));
    return FeeAssignmentWithDetails(std::move(f));
}

long long FeeAssignmentWithDetails::owedCents(FeeAssignmentStatus status, double finalAmount, long long paidCents)
{
    if (status == FeeAssignmentStatus::paid || status == FeeAssignmentStatus::cancelled)
        return 0;
    // A final amount of 850.00 with 50000 cents paid leaves 85000 - 50000 = 35000; with 90000 paid
    // the difference is -5000 and the result is 0.
    return std::max(0LL, wholeCents(finalAmount) - paidCents);
}

long long FeeAssignmentWithDetails::paidCentsOf(const QJsonObject &row, const QString &table)
{
    const JsonReader r(row, table);
    const QString key = QStringLiteral("payments");
    long long cents = 0;
    // The reading function hands each payment object back unchanged, since just its amount is
    // needed. Each amount is turned into cents before adding, so the sum is done in integers.
    for (const QJsonObject &payment : record_reading::embeddedList<QJsonObject>(
             r, key, QString(), [](const QJsonObject &object, const QString &) { return object; }))
        cents += wholeCents(JsonReader(payment, table + QStringLiteral(".payments")).number(QStringLiteral("amount")));
    return cents;
}

QString FeeAssignmentWithDetails::childFullName() const
{
    return f_.childFirstName + QLatin1Char(' ') + f_.childLastName;
}

bool FeeAssignmentWithDetails::countsAsOverdue(FeeAssignmentStatus status, const std::optional<QDateTime> &dueDate,
                                               const QDateTime &now)
{
    if (status == FeeAssignmentStatus::overdue)
        return true;
    // The comparison below is strict: a line due exactly at now is not overdue yet. Without a due
    // date an open line is not overdue either.
    const bool open = status == FeeAssignmentStatus::pending || status == FeeAssignmentStatus::partial;
    return open && dueDate && *dueDate < now;
}

bool FeeAssignmentWithDetails::isOverdue(const QDateTime &now) const
{
    // An unknown due date must go in as nullopt: dueDate then holds the moment of reading, and an
    // open line would turn overdue an instant later.
    return countsAsOverdue(f_.status, f_.dueDateKnown ? std::optional(f_.dueDate) : std::nullopt, now);
}

FeeAssignmentStatus FeeAssignmentWithDetails::shownStatus(const QDateTime &now) const
{
    return isOverdue(now) ? FeeAssignmentStatus::overdue : f_.status;
}

bool FeeAssignmentWithDetails::listedUnder(FeeAssignmentStatus status, const QDateTime &now) const
{
    // Tests the stored status, because shownStatus turns a part-paid line past its date into
    // overdue. Such a line is therefore listed under both partial and overdue.
    if (status == FeeAssignmentStatus::partial && f_.status == FeeAssignmentStatus::partial)
        return true;
    return shownStatus(now) == status;
}

int FeeAssignmentWithDetails::daysOverdue() const
{
    return daysOverdue(QDateTime::currentDateTime());
}

int FeeAssignmentWithDetails::daysOverdue(const QDateTime &now) const
{
    // Looks at the date alone, not at the status. The division drops a started day: 47 hours late
    // gives 1, 23 hours gives 0.
    const qint64 ms = f_.dueDate.msecsTo(now);
    return ms <= 0 ? 0 : int(ms / (24 * 3600 * 1000LL));
}

} // namespace zumbel
