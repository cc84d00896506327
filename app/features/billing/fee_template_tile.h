// One fee template in the list: type icon, name, class or "All classes", the
// amount with its category badge and the sibling badge, and a chevron.
// Inactive templates are drawn muted.
#pragma once

#include "app/data/models/fee_template.h"

#include <QAbstractButton>

class QLabel;

namespace zumbel {

class AppLocalizations;

class FeeTemplateTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit FeeTemplateTile(QWidget *parent = nullptr);
    void setTemplate(const FeeTemplate &feeTemplate, const AppLocalizations &texts);
    static QString categoryName(FeeCategory category, const AppLocalizations &texts);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *icon_;
    QLabel *name_;
    QLabel *className_;
    QLabel *amount_;
    QLabel *category_;
    QLabel *sibling_;
    QLabel *chevron_;
    bool active_ = true;
};

} // namespace zumbel
