// One invoice line in the invoice list: a status icon square, the child and
// the amount (what is still owed on an open line, with the billed amount
// beside it once part of it was paid), the fee and its status badge, the
// family and the due date.
#pragma once

#include "app/data/models/fee_assignment_with_details.h"

#include <QAbstractButton>

class QLabel;

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class StatusPill;
}

class InvoiceTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit InvoiceTile(QWidget *parent = nullptr);
    void setLine(const FeeAssignmentWithDetails &line, const AppLocalizations &texts);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *icon_;
    QLabel *child_;
    QLabel *amount_;
    QLabel *fee_;
    platform::ui::StatusPill *badge_;
    QLabel *due_;
    QLabel *billed_;
};

} // namespace zumbel
