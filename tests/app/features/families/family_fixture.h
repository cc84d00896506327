// A staff member of a fresh school signed in, with helpers that put a family,
// its parents, children and invoice lines straight into the stand-in.
#pragma once

#include "app/data/models/fee_assignment_with_details.h"
#include "tests/app/features/children/school_screen_fixture.h"

namespace zumbel::test {

struct FamilyFixture : SchoolScreenFixture {
    using SchoolScreenFixture::SchoolScreenFixture;
    // Reloads a write started may still be answering; their cache writes
    // must land before the scope goes.
    ~FamilyFixture()
    {
        waitUntil([&] { return transport->inFlight() == 0; });
        QTest::qWait(50);
    }

    // Waits until provider's read has ended, whatever it gave, and lets the
    // screens that watch it render the result.
    template<typename P>
    void settle(const P &provider)
    {
        try {
            runTask(scope.container().future(provider));
        } catch (const std::exception &) {
            // A refused read is an outcome too.
        }
        QCoreApplication::processEvents();
    }

    QString family(const QString &name, const QJsonObject &extra = {}) const
    {
        QJsonObject row = extra;
        row.insert("school_id", school.schoolId);
        row.insert("display_name", name);
        return serviceInsert("families", row).value("id").toString();
    }
    QString parent(const QString &familyId, const QString &name, const QJsonObject &extra = {}) const
    {
        QJsonObject row = extra;
        row.insert("school_id", school.schoolId);
        row.insert("family_id", familyId);
        row.insert("full_name", name);
        return serviceInsert("parent_records", row).value("id").toString();
    }
    QString child(const std::optional<QString> &familyId, const QString &firstName, bool active = true) const
    {
        return addChild(school.schoolId, school.classId, familyId, firstName, "2021-05-01", active);
    }
    // One invoice line per status for the child, each of the given amount,
    // each under a fee of its own: a child is billed once per fee.
    void lines(const QString &childId, const QStringList &statuses, double amount) const
    {
        QJsonArray rows;
        for (const QString &status : statuses) {
            const QString feeId = serviceInsert(
                                      "fees",
                                      {{"school_id", school.schoolId}, {"name", "Tuition"}, {"due_date", "2026-03-01"}})
                                      .value("id")
                                      .toString();
            rows.append(QJsonObject{{"fee_id", feeId},
                                    {"child_id", childId},
                                    {"base_amount", amount},
                                    {"final_amount", amount},
                                    {"status", status}});
        }
        serviceInsertMany("fee_assignments", rows);
    }
    // A pending line of amount for the child, under a fee of its own due today.
    QString invoiceLine(const QString &childId, double amount) const
    {
        const QString feeId = serviceInsert("fees",
                                            {{"school_id", school.schoolId},
                                             {"name", "Tuition"},
                                             {"due_date", QDate::currentDate().toString(Qt::ISODate)}})
                                  .value("id")
                                  .toString();
        return serviceInsert("fee_assignments",
                             {{"fee_id", feeId},
                              {"child_id", childId},
                              {"base_amount", amount},
                              {"final_amount", amount},
                              {"status", "pending"}})
            .value("id")
            .toString();
    }
    // Opens the line's invoice page as the invoice list does, handing it the line.
    void openInvoice(const QString &lineId) const
    {
        const QJsonArray rows = serviceSelect(
            "fee_assignments?id=eq." + lineId +
            "&select=*,children(first_name,last_name,family_id,families(display_name),classes(name)),"
            "fees(name,due_date,billing_period_start,billing_period_end)");
        router->push("/billing/invoices/" + lineId, FeeAssignmentWithDetails::fromMap(rows.at(0).toObject()));
    }
    static QJsonObject childRow(const QString &id) { return row("children", id); }
    static int count(const QString &pathAndQuery) { return static_cast<int>(serviceSelect(pathAndQuery).size()); }
};

} // namespace zumbel::test
