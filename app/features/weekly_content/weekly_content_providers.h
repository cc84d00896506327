// A class's weekly plan: the repository, and per class a notifier holding
// the plan of the week the planner shows, with that week.
#pragma once

#include "app/data/models/weekly_content.h"
#include "app/data/repositories/weekly_content_repository.h"
#include "platform/state/state.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel {

extern const platform::state::Provider<std::shared_ptr<WeeklyContentRepository>> weeklyContentRepositoryProvider;

// One week's stored plan (none when the week has no row), with the week it
// belongs to, so it is never shown under another week.
struct WeekPlan {
    QDate weekStart;
    std::optional<WeeklyContent> plan;
};

class WeeklyContentNotifier : public platform::state::AsyncNotifier<WeekPlan>,
                              public std::enable_shared_from_this<WeeklyContentNotifier> {
public:
    explicit WeeklyContentNotifier(QString classId) : classId_(std::move(classId)) { }

    // The week last asked for (at first the current week).
    QCoro::Task<WeekPlan> build() override;
    // Loading, then the week holding date. When weeks are changed quickly,
    // only the last load asked for sets the state.
    QCoro::Task<void> loadWeek(QString classId, QDate date);
    // Stores the plan of its week. Its answer touches only that week: it is
    // the state when that week is the one asked for last, and a read of it
    // still running, which may be older, is dropped. A failure reaches the
    // caller and keeps the state.
    // order: when the save is sent, from nextSave(). An answer of a save
    // sent before one already taken is older than that one, and is not taken.
    QCoro::Task<WeeklyContent> save(WeeklyContent content, quint64 order = nextSave());
    // The answer of a save of week made through another notifier of the
    // class (of a planner closed since), taken as save() takes its own.
    void saved(const QDate &week, const WeeklyContent &stored, quint64 order);
    // Whether no save of week sent after order has been taken.
    bool newest(const QDate &week, quint64 order) const { return order >= taken_.value(week); }
    // Numbers the saves of every class's plan in the order they are sent,
    // across notifiers: a planner opened again has one of its own.
    static quint64 nextSave();
    // The week last asked for.
    QDate week() const { return week_; }

private:
    QString classId_;
    QDate week_; // the week last asked for
    quint64 loads_ = 0; // loadWeek calls and saves that replaced a read
    QHash<QDate, quint64> taken_; // per week, the last save taken
};

// Keyed by class id; discarded when nothing watches it.
extern const platform::state::AsyncNotifierProviderFamily<WeeklyContentNotifier, QString> weeklyContentNotifierProvider;

} // namespace zumbel
