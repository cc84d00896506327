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

    QString addFee(const QString &name, const QDate &dueDate = QDate::currentDate().addDays(10),
                   const std::optional<QDate> &periodStart = std::nullopt) const
    {
        QJsonObject row{{"school_id", school.schoolId}, {"name", name}, {"due_date", dueDate.toString(Qt::ISODate)}};
        if (periodStart)
            row.insert("billing_period_start", periodStart->toString(Qt::ISODate));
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
    // The line's record as the invoice list reads it (read as the service
    // role, so that it is there whatever the signed-in role may read).
    static FeeAssignmentWithDetails record(const QString &lineId)
    {
        const QJsonArray rows = serviceSelect(
            QStringLiteral("fee_assignments?id=eq.") + lineId +
            QStringLiteral("&select=*,children(first_name,last_name,family_id,families(display_name),classes(name)),"
                           "fees(name,due_date,billing_period_start,billing_period_end)"));
        if (rows.isEmpty())
            throw std::runtime_error("no line " + lineId.toStdString());
        return FeeAssignmentWithDetails::fromMap(rows.at(0).toObject());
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
        // The history's new rows show once the layout has shown them.
        EXPECT_TRUE(waitUntil([&] {
            return visible(QStringLiteral("invoiceNoPayments")) || visible(QStringLiteral("invoiceBalance")) ||
                visible(QStringLiteral("invoicePaymentsError"));
        }));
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
