// The pieces of the invoice detail: the amount header, the cards of label and
// value rows, one payment, and the balance strip under the payments.
#pragma once

#include "app/data/models/fee_assignment_with_details.h"
#include "app/data/models/payment.h"

#include <QFrame>
#include <QList>

class QLabel;
class QVBoxLayout;

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class StatusPill;
}

// A rounded card on the surface colour holding a column.
class InvoiceCard : public QFrame {
    Q_OBJECT
public:
    explicit InvoiceCard(QWidget *parent);
    QVBoxLayout *column() const { return column_; }
    void restyleCard();

protected:
    void changeEvent(QEvent *event) override;

private:
    QVBoxLayout *column_;
};

// The status icon, the final amount, the status badge and the fee name.
class InvoiceAmountHeader : public InvoiceCard {
    Q_OBJECT
public:
    explicit InvoiceAmountHeader(QWidget *parent);
    void setLine(const FeeAssignmentWithDetails &line, const AppLocalizations &texts);

private:
    QLabel *icon_;
    QLabel *amount_;
    QLabel *billed_;
    platform::ui::StatusPill *badge_;
    QLabel *fee_;
};

// A label at the left and a value at the right, with an optional symbol.
class InvoiceRow : public QWidget {
    Q_OBJECT
public:
    InvoiceRow(const QString &name, const QString &iconName, QWidget *parent);
    void set(const QString &label, const QString &value, const QColor &labelColor, const QString &valueStyle);
    QLabel *value() const { return value_; }

private:
    QString iconName_;
    QLabel *icon_ = nullptr;
    QLabel *label_;
    QLabel *value_;
};

class PaymentTile : public QWidget {
    Q_OBJECT
public:
    PaymentTile(const Payment &payment, const AppLocalizations &texts, QWidget *parent);
};

// Amber with what remains while anything does, else green "Fully paid".
class BalanceStrip : public QWidget {
    Q_OBJECT
public:
    BalanceStrip(long long owedCents, const AppLocalizations &texts, QWidget *parent);
};

} // namespace zumbel
