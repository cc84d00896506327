// Writing a school's operating days into its settings document. A toggle
// starts from the days stored in the school row, read as the school modules
// read them (never from what the chips show while those load or after their
// read failed), and taps are written one at a time, each from the days the
// previous one wrote, so no tap is lost.
#pragma once

#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <optional>

namespace zumbel {

// The days stored in a settings value (null or absent: Monday to Friday).
// Throws when the value is neither null nor an object, or the days are unreadable.
QSet<int> storedOperatingDays(const QJsonValue &settings);
// The settings with "operating_days" replaced by days, sorted and unique;
// every other key kept. Throws when settings is neither null nor an object.
QJsonObject settingsWithDays(const QJsonValue &settings, const QSet<int> &days);

class OperatingDaysWriter : public QObject {
    Q_OBJECT
public:
    explicit OperatingDaysWriter(platform::state::ProviderContainer &container, QObject *parent = nullptr);

    // The school row the screen holds; ignored while taps are being written,
    // since the copy kept here is then the newer one.
    void setSchool(const QJsonObject &row);
    bool isWriting() const { return writing_.isBusy(); }

    // Queues the tap; failures end the run silently and drop the queued taps.
    QCoro::Task<void> toggle(int day);

private:
    platform::state::ProviderContainer *container_;
    QJsonObject school_;
    QList<int> pending_;
    platform::ui::ActionFlag writing_;
};

} // namespace zumbel
