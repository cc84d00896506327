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

    // What is owed on the open lines plus the overdue amount; what was paid
    // on a line is not owed (FeeAssignmentWithDetails::owedCents).
    constexpr double totalOutstanding() const { return totalOutstanding_; }
    // What is owed on the overdue lines.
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
