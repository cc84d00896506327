// The sheet in which an administrator creates or changes a calendar event:
// title, description, dates, type, visibility with its classes, and whether
// it repeats every year.
#pragma once

#include "app/core/widgets/sheet_scaffold.h"
#include "app/data/models/calendar_event.h"
#include "app/data/models/school_class.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zumbel {

namespace platform::ui {
class AutoGrowTextEdit;
class ChoiceChips;
class MultiSelectChips;
class SwitchRow;
class WindowHost;
} // namespace platform::ui

class EventFormSheet : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString schoolId;
        QDate initialDate;
        std::optional<CalendarEvent> event; // none: a new event
        platform::state::AsyncValue<QList<SchoolClass>> classes;
        platform::ui::DataCallback afterSave;
    };

    EventFormSheet(platform::state::ProviderContainer &container, Options options, QWidget *parent = nullptr);

    // Opens the sheet on host; ends when it closes.
    static QCoro::Task<void> open(platform::state::ProviderContainer &container, platform::ui::WindowHost *host,
                                  Options options);

    QDate startDate() const { return start_; }
    QDate endDate() const { return end_; }
    // As chosen in the start and end pickers.
    void setStartDate(const QDate &date);
    void setEndDate(const QDate &date);

    static QDate firstDate() { return QDate(2020, 1, 1); }
    static QDate lastDate() { return QDate(2035, 1, 1); }
    // Calendar days from start to end, both included.
    static qint64 dayCount(const QDate &start, const QDate &end) { return start.daysTo(end) + 1; }

private:
    void render();
    void restyleTypeChips();
    void takeClassChoice();
    CalendarEvent eventToSave() const;
    QCoro::Task<void> pickStart();
    QCoro::Task<void> pickEnd();
    QCoro::Task<void> save();

    platform::state::ProviderContainer *container_;
    Options options_;
    // The one event this sheet creates, on every press.
    const QString createId_ = newCreateId();
    QList<SchoolClass> classes_;
    QDate start_;
    QDate end_;
    // In the order chosen; kept whatever the visibility, also for ids that
    // the class list does not (yet) hold.
    QStringList classIds_;
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};
    SheetScaffold scaffold_;

    QLineEdit *title_;
    platform::ui::AutoGrowTextEdit *description_;
    QPushButton *startBox_;
    QPushButton *endBox_;
    QLabel *days_;
    platform::ui::ChoiceChips *types_;
    platform::ui::ChoiceChips *scopes_;
    QLabel *classesLabel_;
    platform::ui::MultiSelectChips *classChips_;
    platform::ui::SwitchRow *yearly_;
};

} // namespace zumbel
