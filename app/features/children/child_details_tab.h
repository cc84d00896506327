// The child profile's Details tab: the allergy alert, the child's details,
// allergies, conditions, notes and the quick actions (daily log, incidents).
#pragma once

#include "app/data/models/child.h"

#include <QWidget>

class QVBoxLayout;

namespace zumbel {

class AppLocalizations;

class ChildDetailsTab : public QWidget {
    Q_OBJECT
public:
    explicit ChildDetailsTab(QWidget *parent = nullptr);

    // The cards depend on what the child has, so they are laid out anew.
    void setChild(const Child &child, const AppLocalizations &texts);

    // "<allergen> (<label>)" of the severe and anaphylactic allergies, joined by ", ".
    static QString alertLine(const Child &child, const AppLocalizations &texts);
    static QColor severityColor(AllergenSeverity severity);

signals:
    void dailyLogRequested();
    void incidentsRequested();

private:
    QVBoxLayout *column_;
    QWidget *cards_ = nullptr;
};

} // namespace zumbel
