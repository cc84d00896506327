// The invoice screens in the whole application over a test scope: a staff
// member of a fresh school signed in, invoice lines written as the service
// role, and the lookups the invoice tests share.
#pragma once

#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "platform/ui/modal_entry.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/staff_school.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>

namespace zumbel::test {

struct InvoiceFee {
    QString name;
    QDate dueDate = QDate::currentDate().addDays(10);
    std::optional<QDate> periodStart;
};

struct InvoiceFixture : AppScreenFixture {
    StaffSchool school;

    explicit InvoiceFixture(const QString &role = QStringLiteral("admin"), AppTestScope::Options options = {})
        : AppScreenFixture(std::move(options)), school(freshStaffSchool(role))
    {
        runTask(authNotifierProvider.notifier(scope.container())
                    ->signInWithEmail(school.staff.email, school.staff.password));
        waitFor(QStringLiteral("/home"));
        runTask(scope.container().future(currentUserProvider));
    }

    QString addFee(const InvoiceFee &fee) const
    {
        QJsonObject row{
            {"school_id", school.schoolId}, {"name", fee.name}, {"due_date", fee.dueDate.toString(Qt::ISODate)}};
        if (fee.periodStart)
            row.insert("billing_period_start", fee.periodStart->toString(Qt::ISODate));
        return serviceInsert(QStringLiteral("fees"), row).value("id").toString();
    }
    QString addLine(const QString &feeId, const QString &childId, double base, double pct, const QString &status) const
    {
        return serviceInsert(QStringLiteral("fee_assignments"),
                             {{"fee_id", feeId},
                              {"child_id", childId},
                              {"base_amount", base},
                              {"discount_pct", pct},
                              {"final_amount", base * (1 - pct / 100)},
                              {"status", status}})
            .value("id")
            .toString();
    }
    QString storedStatus(const QString &lineId) const
    {
        return serviceSelect(QStringLiteral("fee_assignments?id=eq.") + lineId).at(0)["status"].toString();
    }
    QJsonArray storedPayments(const QString &lineId) const
    {
        return serviceSelect(QStringLiteral("payments?fee_assignment_id=eq.") + lineId);
    }
    // The line's record as the invoice list reads it.
    FeeAssignmentWithDetails record(const QString &lineId)
    {
        scope.container().invalidate(feeAssignmentsProvider(std::nullopt));
        for (const FeeAssignmentWithDetails &line :
             runTask(scope.container().future(feeAssignmentsProvider(std::nullopt))))
            if (line.id() == lineId)
                return line;
        throw std::runtime_error("no line " + lineId.toStdString());
    }
    // Opens the line's detail the way the lists do, with its record.
    void openDetail(const QString &lineId)
    {
        router->push(QStringLiteral("/billing/invoices/") + lineId, record(lineId));
        waitFor(QStringLiteral("/billing/invoices/") + lineId);
        EXPECT_TRUE(waitUntil([&] {
            const auto payments = scope.container().read(paymentsForAssignmentProvider(lineId));
            return find(QStringLiteral("invoiceDetailScreen")) && !payments.isLoading();
        }));
        QCoreApplication::processEvents();
    }

    platform::ui::ModalEntry *top() const { return app->host()->topModal(); }
    template<typename T = QWidget>
    T *inModal(const QString &name) const
    {
        return top() ? top()->findChild<T *>(name) : nullptr;
    }
    bool visible(const QString &name) const
    {
        auto *widget = find(name);
        return widget && widget->isVisibleTo(&window);
    }
};

} // namespace zumbel::test
