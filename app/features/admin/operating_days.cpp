/*
 * Reads and writes the operating days inside a school's settings document. The free functions turn
 * settings into a set of days and back without changing their input. The writer queues taps in
 * pending_ and lets a single toggle() call drain them, feeding each stored result into school_ for
 * the next one.
 */
#include "app/features/admin/operating_days.h"

#include "app/features/admin/admin_providers.h"
#include "app/features/school/school_modules.h"
#include "app/features/school/school_providers.h"
#include "platform/core/errors.h"

#include <QJsonArray>
#include <QPointer>
#include <algorithm>

namespace zumbel {

namespace {

std::optional<QJsonObject> settingsObject(const QJsonValue &settings)
{
    // Null and absent count as no settings; an array, string or number throws instead.
    if (settings.isNull() || settings.isUndefined())
        return std::nullopt;
    if (!settings.isObject())
        throw platform::core::DecodeError(QStringLiteral("settings"), QStringLiteral("not an object"));
    return settings.toObject();
}

} // namespace

QSet<int> storedOperatingDays(const QJsonValue &settings)
{
    return SchoolModules::fromSettings(settingsObject(settings)).operatingDays();
}

QJsonObject settingsWithDays(const QJsonValue &settings, const QSet<int> &days)
{
    QJsonObject next = settingsObject(settings).value_or(QJsonObject());
    // A QSet has no fixed order, so sorting makes equal sets give equal arrays: 5, 1, 3 becomes
    // [1, 3, 5].
    QList<int> sorted(days.begin(), days.end());
    std::sort(sorted.begin(), sorted.end());
    QJsonArray array;
    for (int day : sorted)
        array.append(day);
    next.insert(QStringLiteral("operating_days"), array);
    return next;
}

OperatingDaysWriter::OperatingDaysWriter(platform::state::ProviderContainer &container, QObject *parent)
    : QObject(parent), container_(&container)
{
}

void OperatingDaysWriter::setSchool(const QJsonObject &row)
{
    // A row that comes in during a run is dropped, not kept for later.
    if (!writing_.isBusy())
        school_ = row;
}

QCoro::Task<void> OperatingDaysWriter::toggle(int day)
{
    // Queued before the busy check, so a tap that finds a run in progress is left for that run's
    // loop.
    pending_.append(day);
    // One write at a time, each from what the last one stored; presses meanwhile queue.
    platform::ui::WidgetAction action(this, *container_, writing_);
    if (!action.started())
        co_return;
    while (action.widget() && !action.widget()->pending_.isEmpty()) {
        // Only good until the co_await, during which the writer may be destroyed; afterwards
        // forWidget is used.
        OperatingDaysWriter &writer = *action.widget();
        const int next = writer.pending_.takeFirst();
        const QJsonObject school = writer.school_;
        try {
            QSet<int> days = storedOperatingDays(school.value(QStringLiteral("settings")));
            // remove() tells whether the day was there. With 1, 2, 3 stored, tapping 2 writes [1,
            // 3], and a queued 4 then writes [1, 3, 4].
            if (!days.remove(next))
                days.insert(next);
            const QJsonObject wanted = settingsWithDays(school.value(QStringLiteral("settings")), days);
            // Only this key: another administrator's changes to the others stay.
            const QString key = QStringLiteral("operating_days");
            auto updating = writer.container_->read(schoolRepositoryProvider)
                                ->updateSetting(school.value(QStringLiteral("id")).toString(), key, wanted.value(key));
            const QJsonObject settings = co_await std::move(updating);
            action.forWidget([&settings](OperatingDaysWriter &still) {
                still.school_.insert(QStringLiteral("settings"), settings);
            });
        } catch (...) {
            // Silent: the chips show what the school row reads again.
            action.forWidget([](OperatingDaysWriter &still) { still.pending_.clear(); });
        }
    }
}

} // namespace zumbel

#include "moc_operating_days.cpp"
