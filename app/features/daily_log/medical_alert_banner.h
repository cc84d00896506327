// The child's allergies and conditions at the top of the log editor: red
// when an allergy is severe or worse, amber otherwise; collapsed on opening.
#pragma once

#include "app/data/models/child.h"

#include <QFrame>

class QLabel;

namespace zumbel {

class MedicalAlertBanner : public QFrame {
    Q_OBJECT
public:
    explicit MedicalAlertBanner(const Child &child, QWidget *parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QString title() const;
    void retext();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Child child_;
    bool expanded_ = false;
    QWidget *titleRow_;
    QLabel *icon_;
    QLabel *title_;
    QLabel *chevron_;
    QWidget *details_;
    QList<std::pair<QLabel *, AllergenSeverity>> badges_;
};

} // namespace zumbel
