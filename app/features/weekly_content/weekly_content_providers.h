// A class's weekly plan: the repository, and per class a notifier holding
// the plan of the week the planner shows (none when the week has no row).
#pragma once

#include "app/data/models/weekly_content.h"
#include "app/data/repositories/weekly_content_repository.h"
#include "platform/state/state.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel {

extern const platform::state::Provider<std::shared_ptr<WeeklyContentRepository>> weeklyContentRepositoryProvider;

class WeeklyContentNotifier : public platform::state::AsyncNotifier<std::optional<WeeklyContent>>,
                              public std::enable_shared_from_this<WeeklyContentNotifier> {
public:
    explicit WeeklyContentNotifier(QString classId) : classId_(std::move(classId)) { }

    // The current week.
    QCoro::Task<std::optional<WeeklyContent>> build() override;
    // Loading, then the week holding date. When weeks are changed quickly,
    // only the last load asked for sets the state.
    QCoro::Task<void> loadWeek(QString classId, QDate date);
    // Stores the plan and shows the stored row, unless another week was asked
    // for meanwhile. A failure reaches the caller and keeps the state.
    QCoro::Task<WeeklyContent> save(WeeklyContent content);

private:
    QString classId_;
    quint64 loads_ = 0; // loadWeek calls so far
};

// Keyed by class id; discarded when nothing watches it.
extern const platform::state::AsyncNotifierProviderFamily<WeeklyContentNotifier, QString> weeklyContentNotifierProvider;

} // namespace zumbel
