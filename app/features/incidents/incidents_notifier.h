// The school's newest incidents, and the one way the report form records a
// new incident: for the signed-in staff member in the school of their first
// role, at the head of the list when it is loaded.
#pragma once

#include "app/data/models/incident.h"
#include "platform/state/state.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel {

class IncidentsNotifier : public std::enable_shared_from_this<IncidentsNotifier>,
                          public platform::state::AsyncNotifier<QList<Incident>> {
public:
    struct Report {
        QString childId;
        std::optional<QString> classId;
        QString severity;
        QDateTime occurredAt;
        QString description;
        std::optional<QString> bodyLocation;
        QString actionTaken;
        bool firstAidGiven = false;
        std::optional<QString> witnessedBy;
    };

    QCoro::Task<QList<Incident>> build() override;
    // None when nobody with a role is signed in; the repository's failures
    // reach the caller and leave the list as it was.
    QCoro::Task<std::optional<Incident>> create(Report report);
};

} // namespace zumbel
