// The final check of one run against the journal: every write the writer was
// told "done" is on the backend as the last such write left it, nothing is
// doubled, and the outbox holds only writes refusable on purpose, set aside.
#pragma once

#include "tests/reliability/script.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

namespace zumbel::reliability {

struct RunRecord {
    QString schoolId;
    QStringList children;
    QString threadId; // the day's thread, in which the messages go
    QList<Step> script;
    // The journal's line of each step that has one.
    QHash<int, QJsonObject> journal;
    // Steps during which the writer was killed.
    QSet<int> interrupted;
    // Reads made while the backend could not be reached: they show the local
    // copy, which cannot know what another device deleted.
    QSet<int> offlineReads;
    // What the writer's outbox held at the end.
    QJsonArray outbox;
};

struct BackendState {
    QJsonArray logs; // daily_logs rows of the school
    QHash<QString, QJsonArray> entries; // by kind ("milk", "nappy", "sleep")
    QJsonArray incidents;
    QJsonArray incidentChildren;
    QJsonArray messages; // of the day's thread
    QJsonArray threads; // of the school, but for the day's thread
    QHash<QString, QJsonArray> threadMessages; // by thread
    QHash<QString, int> threadParticipants; // by thread
};

// Reads what the checks need, as the service role.
BackendState readBackend(const QString &schoolId, const QStringList &children, const QString &threadId);

// The faults found; empty when the run kept every promise.
QStringList checkRun(const RunRecord &run, const BackendState &backend);

} // namespace zumbel::reliability
