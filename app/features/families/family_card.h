// One family of the families list: its initial, name, debtor code and counts.
#pragma once

#include "app/data/models/family.h"

#include <QFrame>

class QLabel;

namespace zumbel {

class AppLocalizations;

namespace families {

class FamilyCard : public QFrame {
    Q_OBJECT
public:
    explicit FamilyCard(QWidget *parent = nullptr);
    void setFamily(const Family &family, const AppLocalizations &texts);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyleCard();

    QLabel *initial_;
    QLabel *name_;
    QLabel *debtor_;
    QLabel *counts_;
    QLabel *tick_;
};

} // namespace families
} // namespace zumbel
