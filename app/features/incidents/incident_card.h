// One incident of a child's list: severity, first aid, body location and
// time, what happened and what was done, the reporter and the witness.
#pragma once

#include <QFrame>
#include <QJsonObject>

namespace zumbel {

class AppLocalizations;

class IncidentCard : public QFrame {
    Q_OBJECT
public:
    IncidentCard(const AppLocalizations &texts, const QJsonObject &row, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zumbel
