/*
 * Loads the announcements of the current user's school and keeps the held list in step with
 * changes made here. build waits for the user, then asks the repository, and starts over when the
 * user is evaluated again. create and deleteAnnouncement call the repository first and then edit
 * the held list through heldList and replaceHeldList, so a change shows without another load.
 * builds_ and reloading_ tell whether the list still held may be shown meanwhile.
 */
#include "app/features/announcements/announcements_notifier.h"

#include "app/features/announcements/announcement_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using platform::state::AsyncElement;
using platform::state::AsyncValue;
using Announcements = QList<Announcement>;

QCoro::Task<Announcements> AnnouncementsNotifier::build()
{
    // Keeps the notifier alive while the coroutine is suspended, as finished still writes to it
    // afterwards.
    auto self = shared_from_this();
    const quint64 run = ++builds_;
    const auto ref = this->ref();
    // A user still loading means an authentication event started this load:
    // the list held so far may be another school's.
    if (ref.read(currentUserProvider).isLoading())
        reloading_ = true;
    // Every new evaluation of the current user loads again; its settling does
    // not (that would read the same list twice).
    ref.listen(currentUserProvider, [ref](const auto *, const AsyncValue<std::optional<AppUser>> &next) {
        if (next.isLoading() && ref.mounted())
            ref.invalidateSelf();
    });
    auto repository = ref.read(announcementsRepositoryProvider);

    // Whatever the outcome, the latest load ends the reload.
    auto finished = [self, run] {
        // Loads can overlap: when run 2 ends after run 3 has started, builds_ is 3, so run 2
        // leaves the flag to run 3.
        if (self->builds_ == run)
            self->reloading_ = false;
    };
    Announcements list;
    try {
        std::optional<AppUser> user = co_await ref.container().future(currentUserProvider);
        const std::optional<QString> schoolId = user ? user->schoolId() : std::nullopt;
        if (schoolId)
            list = co_await repository->getAnnouncements(*schoolId);
    } catch (...) {
        finished();
        throw;
    }
    finished();
    co_return list;
}

std::optional<Announcements> AnnouncementsNotifier::heldList() const
{
    // A list that may belong to the previous user is not handed out, so create and delete cannot
    // carry it into the new state.
    const AsyncValue<Announcements> current = state();
    if (current.hasError() || !current.hasValue() || (current.isLoading() && reloading_))
        return std::nullopt;
    return *current.valueOrNull();
}

void AnnouncementsNotifier::replaceHeldList(Announcements next)
{
    auto element = liveElement<AsyncElement<Announcements>>();
    if (!element)
        return;
    // During a refresh the edited list goes in as the previous value of a loading state; plain
    // data would make the refresh look finished.
    if (element->current().isLoading())
        element->setValue(AsyncValue<Announcements>::loading().withPrevious(AsyncValue<Announcements>::data(next)),
                          false);
    else
        element->setValue(AsyncValue<Announcements>::data(std::move(next)), true);
}

QCoro::Task<void> AnnouncementsNotifier::create(NewAnnouncement announcement)
{
    auto self = shared_from_this();
    auto &container = ref().container();
    auto repository = container.read(announcementsRepositoryProvider);
    std::optional<AppUser> user = co_await container.future(currentUserProvider);
    if (!user || !user->schoolId())
        co_return;
    Announcement created = co_await repository->createAnnouncement(
        *user->schoolId(), announcement.classId, announcement.title, announcement.body, announcement.urgent, user->id(),
        announcement.photoIds, announcement.createId);
    // Read after the wait, because the state may have changed meanwhile. A failed creation throws
    // above and leaves the list alone.
    if (auto list = heldList()) {
        list->prepend(created);
        replaceHeldList(std::move(*list));
    }
}

QCoro::Task<void> AnnouncementsNotifier::deleteAnnouncement(QString id)
{
    auto self = shared_from_this();
    auto repository = ref().read(announcementsRepositoryProvider);
    // Goes first, so a failure leaves the item in the list.
    co_await repository->deleteAnnouncement(id);
    if (auto list = heldList()) {
        list->removeIf([&id](const Announcement &a) { return a.id() == id; });
        replaceHeldList(std::move(*list));
    }
}

} // namespace zumbel
