// The administration lists, each keyed by school id and kept for the run:
// read straight from the backend, copied into their own cache bucket, and
// answered from that bucket when the backend cannot be reached. A write
// reloads them through the write table; their screens pull to refresh.
#pragma once

#include "app/data/repositories/school_repository.h"
#include "app/data/repositories/staff_repository.h"
#include "platform/state/state.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel {

// Staff roles and invite codes; the school row. Kept for the run.
extern const platform::state::Provider<std::shared_ptr<StaffRepository>> staffRepositoryProvider;
extern const platform::state::Provider<std::shared_ptr<SchoolRepository>> schoolRepositoryProvider;

// Open staff invite codes: unused, not yet expired, newest first, at most 50.
extern const platform::state::FutureProviderFamily<QList<QJsonObject>, QString> staffInvitesProvider;
// Every staff role of the school (no parents), active or not, with the profile.
extern const platform::state::FutureProviderFamily<QList<QJsonObject>, QString> staffRolesProvider;
// Unused parent invite codes with their child, newest first, at most 200;
// expired ones included.
extern const platform::state::FutureProviderFamily<QList<QJsonObject>, QString> inviteCodesProvider;
// The school's newest 200 audit rows; read once per school per run.
extern const platform::state::FutureProviderFamily<QList<QJsonObject>, QString> auditLogProvider;
// The signed-in user's school row (all columns), or none without a school;
// read on every opening and kept as "schools" for reading offline.
extern const platform::state::FutureProvider<std::optional<QJsonObject>> schoolDetailProvider;

} // namespace zumbel
