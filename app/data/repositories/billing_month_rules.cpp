/*
 * Works out who a fee template bills, which sibling discount a new line gets and when it is due,
 * as plain functions over JSON rows and value lists that hold no state between calls. Rows are
 * merged by withBilledChildren and ordered by rankChildren, whose list keeps a family's children
 * side by side. heldDiscounts and newLineDiscounts walk that list family by family and depend on
 * this order.
 */
#include "app/data/repositories/billing_month_rules.h"

#include "app/data/models/record_reading.h"
#include "platform/core/json_reader.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace zumbel::billing_month {

using platform::core::JsonReader;

namespace {

const QString kChildren = QStringLiteral("children");

// A missing or unreadable date counts as 1 January 2000, so such a child ranks as older than a
// sibling born in 2019 and takes position 1.
QDateTime birthDate(const JsonReader &reader)
{
    const QJsonValue value = reader.object().value(QStringLiteral("date_of_birth"));
    if (value.isString()) {
        const QDateTime parsed = record_reading::parseDateTimeAsWritten(value.toString());
        if (parsed.isValid())
            return parsed;
    }
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
}

QString childName(const JsonReader &reader)
{
    return QStringList{reader.optString(QStringLiteral("first_name")).value_or(QString()),
                       reader.optString(QStringLiteral("last_name")).value_or(QString())}
        .join(u' ')
        .trimmed();
}

// Where the family of ranked[first] ends in ranked.
qsizetype familyEnd(const QList<BilledChild> &ranked, qsizetype first)
{
    // Stops at the first child of another family, so it finds the whole family only in a list that
    // keeps siblings together, as rankChildren returns it.
    qsizetype end = first;
    while (end < ranked.size() && ranked[end].family == ranked[first].family)
        ++end;
    return end;
}

} // namespace

bool billsChild(const TemplateReach &feeTemplate, const BilledChild &child, const QSet<QString> &ownTuition)
{
    // A child without a class compares unequal to a set class, so a class template does not bill
    // it, while an all-classes tuition still does.
    if (feeTemplate.classId && child.classId != feeTemplate.classId)
        return false;
    return !(feeTemplate.allClassesTuition && child.classId && ownTuition.contains(*child.classId));
}

QList<BilledChild> rankChildren(const QJsonArray &rows)
{
    struct Member {
        BilledChild child;
        QDateTime born;
    };
    QList<QList<Member>> groups;
    // Holds indexes into groups rather than pointers, since appending to groups may move its
    // elements.
    QHash<QString, qsizetype> groupOfFamily;
    for (const QJsonValue &row : rows) {
        const JsonReader reader(row.toObject(), kChildren);
        Member member{
            {reader.string(QStringLiteral("id")), reader.optString(QStringLiteral("class_id")), childName(reader)},
            birthDate(reader)};
        const std::optional<QString> familyId = reader.optString(QStringLiteral("family_id"));
        if (!familyId) {
            groups.append({member});
            continue;
        }
        const auto found = groupOfFamily.constFind(*familyId);
        if (found == groupOfFamily.cend()) {
            groupOfFamily.insert(*familyId, groups.size());
            groups.append({member});
        } else {
            groups[*found].append(member);
        }
    }
    QList<BilledChild> ranked;
    ranked.reserve(rows.size());
    for (qsizetype family = 0; family < groups.size(); ++family) {
        QList<Member> &group = groups[family];
        // Stable, so siblings born on the same day keep the order of their rows.
        std::stable_sort(group.begin(), group.end(), [](const Member &a, const Member &b) { return a.born < b.born; });
        int position = 1;
        for (Member &member : group) {
            member.child.family = int(family);
            member.child.position = position++;
            ranked.append(member.child);
        }
    }
    return ranked;
}

// ids is the function's own copy and grows with each row added, so a child found in two of the
// billed lists is appended once. Active rows stay in front and keep their order.
QJsonArray withBilledChildren(const QJsonArray &active, QSet<QString> ids, const QList<QJsonArray> &billed)
{
    QJsonArray rows = active;
    for (const QJsonArray &lines : billed)
        for (const QJsonValue &row : lines) {
            const QString id = row.toObject().value(QStringLiteral("id")).toString();
            if (!ids.contains(id)) {
                ids.insert(id);
                rows.append(row);
            }
        }
    return rows;
}

// Works on rules in any order. With rank 2 at 10% and rank 3 at 20%, position 1 gets 0, position 2
// gets 10 and position 5 gets 20. Of two rules with the same rank the first in the list counts.
double siblingDiscount(const QList<SiblingDiscountRule> &rules, int position)
{
    std::optional<int> bestRank;
    double discount = 0;
    for (const SiblingDiscountRule &rule : rules) {
        if (rule.siblingRank() <= position && (!bestRank || rule.siblingRank() > *bestRank)) {
            bestRank = rule.siblingRank();
            discount = rule.discountPct();
        }
    }
    return discount;
}

QHash<QString, double> heldDiscounts(const QList<BilledChild> &ranked, const QSet<QString> &newcomers,
                                     const QHash<QString, double> &own, const OtherLines &elsewhere,
                                     const QSet<QString> &ownTuition)
{
    QHash<QString, double> held = own;
    for (qsizetype first = 0, end = 0; first < ranked.size(); first = end) {
        end = familyEnd(ranked, first);
        // Decided as generation decides it: an all-classes tuition does not
        // bill a child whose class has a tuition of its own.
        const auto billsANewcomer = [&](const TemplateReach &reach) {
            for (qsizetype i = first; i < end; ++i)
                if (newcomers.contains(ranked[i].id) && billsChild(reach, ranked[i], ownTuition))
                    return true;
            return false;
        };
        for (qsizetype i = first; i < end; ++i) {
            // A line of the template itself was copied into held from own and outranks lines under
            // other templates.
            if (held.contains(ranked[i].id) || newcomers.contains(ranked[i].id))
                continue;
            for (const OtherLine &line : elsewhere.value(ranked[i].id))
                if (!billsANewcomer(line.reach)) {
                    held.insert(ranked[i].id, line.discountPct);
                    break;
                }
        }
    }
    return held;
}

// With 10% for rank 2 and 20% for rank 3, take a family at positions 1, 2 and 3 whose second child
// was billed at 10%. That line holds position 2, and the two newcomers take 1 and 3, so 0% and
// 20%. Had the line been billed at 0%, it would hold position 1 and they would get 10% and 20%.
QHash<QString, double> newLineDiscounts(const QList<BilledChild> &ranked, const QSet<QString> &newcomers,
                                        const QHash<QString, double> &billed, const QList<SiblingDiscountRule> &rules)
{
    QHash<QString, double> discounts;
    for (qsizetype first = 0, end = 0; first < ranked.size(); first = end) {
        end = familyEnd(ranked, first);
        // One position for each billed or new child. The billed ones remove theirs below, which
        // leaves one per newcomer as long as no child is in both billed and newcomers.
        QList<int> free;
        for (qsizetype i = first; i < end; ++i)
            if (billed.contains(ranked[i].id) || newcomers.contains(ranked[i].id))
                free.append(ranked[i].position);
        for (qsizetype i = first; i < end; ++i) {
            const auto line = billed.constFind(ranked[i].id);
            if (line == billed.cend())
                continue;
            const auto off = [&](int position) { return std::abs(siblingDiscount(rules, position) - *line); };
            // Its own position when that has its discount, else the first
            // that has it or comes nearest.
            qsizetype held = free.indexOf(ranked[i].position);
            // Percentages are doubles, so a gap below 0.005 counts as equal. A negative index
            // means that another billed sibling already took this position.
            if (held < 0 || off(ranked[i].position) >= 0.005) {
                held = 0;
                for (qsizetype k = 1; k < free.size(); ++k)
                    if (off(free[k]) < off(free[held]) - 0.005)
                        held = k;
            }
            free.removeAt(held);
        }
        qsizetype next = 0;
        for (qsizetype i = first; i < end; ++i)
            if (newcomers.contains(ranked[i].id))
                discounts.insert(ranked[i].id, siblingDiscount(rules, free[next++]));
    }
    return discounts;
}

// With a month from 1 March due on 7 March, lines have six days: billed on 20 March they are due
// on 26 March, and billed on 1 March they keep 7 March.
QDate lateDueDate(const QDate &periodStart, const QDate &monthDue, const QDate &billedOn)
{
    const qint64 time = std::max<qint64>(1, periodStart.daysTo(monthDue));
    return std::max(monthDue, billedOn.addDays(time));
}

QDate linesDueDate(const QDate &periodStart, const QDate &monthDue, const QDate &billedOn, bool monthHasLines)
{
    return monthHasLines ? lateDueDate(periodStart, monthDue, billedOn) : monthDue;
}

} // namespace zumbel::billing_month
