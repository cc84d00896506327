// The billing figures of a school, computed by the billing repository.
#pragma once

namespace zumbel {

class BillingSummary {
public:
    constexpr BillingSummary(double totalOutstanding, double overdueAmount, int overdueCount, int pendingCount)
        : totalOutstanding_(totalOutstanding), overdueAmount_(overdueAmount), overdueCount_(overdueCount),
          pendingCount_(pendingCount)
    {
    }

    // All four figures zero.
    static constexpr BillingSummary zero() { return BillingSummary(0, 0, 0, 0); }

    // The open amount plus the overdue amount.
    constexpr double totalOutstanding() const { return totalOutstanding_; }
    constexpr double overdueAmount() const { return overdueAmount_; }
    // Overdue invoice lines.
    constexpr int overdueCount() const { return overdueCount_; }
    // Open invoice lines that are not overdue.
    constexpr int pendingCount() const { return pendingCount_; }

private:
    double totalOutstanding_;
    double overdueAmount_;
    int overdueCount_;
    int pendingCount_;
};

} // namespace zumbel
