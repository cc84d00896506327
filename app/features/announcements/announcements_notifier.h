// The school's announcements for the signed-in staff member: loaded for the
// first role's school, with this run's creations in front and its deletions
// taken out.
#pragma once

#include "app/data/models/announcement.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace zumbel {

struct NewAnnouncement {
    QString title;
    QString body;
    std::optional<QString> classId; // none: the whole school
    bool urgent = false;
    std::optional<QStringList> photoIds; // none, or at least one id
    QString createId; // made when its form opened
};

class AnnouncementsNotifier : public platform::state::AsyncNotifier<QList<Announcement>>,
                              public std::enable_shared_from_this<AnnouncementsNotifier> {
public:
    QCoro::Task<QList<Announcement>> build() override;

    // Without a user or a role nothing is created. Failures reach the caller.
    QCoro::Task<void> create(NewAnnouncement announcement);
    // Failures reach the caller; the list keeps the item.
    QCoro::Task<void> deleteAnnouncement(QString id);

    // True while a load that followed a new evaluation of the current user
    // runs: the previous list belongs to that evaluation's predecessor and is
    // not shown. A refresh by invalidation keeps showing it.
    bool isReloading() const { return reloading_; }

private:
    // The list as it stands, when the state holds it (data, or a refresh
    // still running).
    std::optional<QList<Announcement>> heldList() const;
    // Puts next in place of the held list; a running refresh stays running
    // and replaces it with its own result.
    void replaceHeldList(QList<Announcement> next);

    quint64 builds_ = 0;
    bool reloading_ = false;
};

} // namespace zumbel
