// One incident of the school's list: severity, first aid, body location and
// time, the child and class, how many others were involved, the start of the
// description and the reporter. A tap opens the whole report.
#pragma once

#include "app/features/incidents/tappable_card.h"

#include <QJsonObject>
#include <memory>

class QLabel;

namespace zumbel {

class AppLocalizations;

class IncidentTile : public TappableCard {
    Q_OBJECT
public:
    IncidentTile(const AppLocalizations &texts, QJsonObject row, QWidget *parent = nullptr);
    const QJsonObject &row() const { return row_; }

    // Opens the detail sheet over the window.
    void showDetail();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideDescription();

    QJsonObject row_;
    QString description_;
    QLabel *descriptionLabel_;
};

} // namespace zumbel
