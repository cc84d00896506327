// Billing rows written as the service role, and a scope that counts the
// billing requests it sends.
#pragma once

#include "tests/app/support/rewriting_transport.h"
#include "tests/app/support/staff_school.h"

#include <QDate>
#include <atomic>
#include <memory>

namespace zumbel::test {

// Writes fees and fee lines straight into the tables and returns their ids, so that the result of
// addFee feeds addLine, and counts a scope's billing requests once CountingTransport's transport
// is set in its options.
inline QString addFee(const QString &schoolId, const QDate &dueDate, const QString &name = QStringLiteral("Tuition"))
{
    return serviceInsert(QStringLiteral("fees"),
                         {{"school_id", schoolId}, {"name", name}, {"due_date", dueDate.toString(Qt::ISODate)}})
        .value("id")
        .toString();
}

// Base and final amount are equal, so the line carries no discount. The status is stored as given
// and need not agree with the fee's due date.
inline QString addLine(const QString &feeId, const QString &childId, double amount, const QString &status)
{
    return serviceInsert(QStringLiteral("fee_assignments"),
                         {{"fee_id", feeId},
                          {"child_id", childId},
                          {"base_amount", amount},
                          {"final_amount", amount},
                          {"status", status}})
        .value("id")
        .toString();
}

// Counts the REST requests to the billing tables; everything is sent on.
struct CountingTransport {
    std::shared_ptr<RewritingTransport> transport = std::make_shared<RewritingTransport>();
    std::shared_ptr<int> requests = std::make_shared<int>(0);

    CountingTransport()
    {
        // The lambda takes its own share of the counter instead of this, so it stays valid when
        // the struct is copied or gone.
        auto count = requests;
        transport->answer =
            [count](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            static const QStringList tables = {
                "fees", "fee_assignments", "fee_templates", "billing_settings", "sibling_discount_rules", "payments"};
            // Matching the end of the path together with its prefix lets a request fit one table
            // at most, so it is counted once.
            for (const QString &table : tables)
                if (request.url.path().endsWith(QStringLiteral("/rest/v1/") + table))
                    ++*count;
            return std::nullopt;
        };
    }
};

} // namespace zumbel::test
