// One incident of a child's list: severity, first aid, body location and
// time, what happened and what was done, the reporter and the witness.
#pragma once

#include "app/features/incidents/tappable_card.h"

#include <QJsonObject>

namespace zumbel {

class AppLocalizations;

class IncidentCard : public TappableCard {
    Q_OBJECT
public:
    IncidentCard(const AppLocalizations &texts, const QJsonObject &row, QWidget *parent = nullptr);
};

} // namespace zumbel
