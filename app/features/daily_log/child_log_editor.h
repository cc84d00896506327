// The editor of one child's daily log for one date, shown as a bottom sheet
// over the daily log: attendance and, for a present child, the sections the
// class's configuration switches on. Nothing is written before a save.
#pragma once

#include "app/core/widgets/sheet_scaffold.h"
#include "app/data/models/child.h"
#include "app/data/models/class_log_config.h"
#include "app/data/models/daily_log.h"
#include "app/features/daily_log/child_log_values.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace zumbel {

class AttendanceButton;
class ChildLogSheetHandle;
class LogSection;
class MedicalAlertBanner;
class SupplyRequestButton;

namespace platform::ui {
class BusyButton;
class WindowHost;
} // namespace platform::ui

class ChildLogEditor : public QWidget {
    Q_OBJECT
public:
    struct Params {
        Child child{Child::Fields{}};
        std::optional<DailyLog> log; // the list's log of the child; none before the first save
        QString classId;
        QDateTime date; // only the day is used
        std::function<void()> onPrev; // none for the first child
        std::function<void()> onNext; // none for the last child
        int position = 1;
        int count = 1;
    };

    ChildLogEditor(platform::state::ProviderContainer &container, Params params, QWidget *parent = nullptr);

    // Opens the editor in a draggable sheet on host.
    static ChildLogEditor *open(platform::state::ProviderContainer &container, platform::ui::WindowHost *host,
                                Params params);

    // The values as edited so far, the text fields included.
    ChildLogValues values() const;
    bool isSaving() const { return saving_.isBusy(); }
    ChildLogSheetHandle *header() const { return header_; }

    // True when the log was saved.
    QCoro::Task<bool> saveData();
    QCoro::Task<void> saveAndClose();
    QCoro::Task<void> saveAndNavigate(std::function<void()> then);

private:
    void buildSections();
    // The sections of a present child, showing values_.
    QWidget *buildPresentSections();
    // The class's list holds a new log of this editor's child and day: shown
    // while nothing was edited since the editor opened, else left unshown.
    void follow(const platform::state::AsyncValue<QList<DailyLog>> &listed);
    void render();
    void showSaving(bool saving);
    // Reads the child's day anew, so that the editor starts from what is
    // stored now (online; offline the list's copy stands).
    QCoro::Task<void> readStoredDay();
    // The day as stored takes the place of what was edited.
    // sent: the values of the save that answered with it; what was changed
    // in the editor since stays over the day shown.
    void showStored(const DailyLog &stored, const std::optional<ChildLogValues> &sent = std::nullopt);
    // The present child's sections built anew on values_.
    void rebuildSections();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    Params params_;
    ChildLogValues values_;
    platform::ui::ActionFlag saving_{[this](bool busy) { showSaving(busy); }};
    SheetScaffold scaffold_;

    ChildLogSheetHandle *header_;
    QVBoxLayout *list_;
    MedicalAlertBanner *banner_ = nullptr;
    SupplyRequestButton *supply_ = nullptr;
    AttendanceButton *present_ = nullptr;
    AttendanceButton *absent_ = nullptr;
    QWidget *presentSections_ = nullptr;
    LogSection *arrivalMood_ = nullptr;
    LogSection *dayMood_ = nullptr;
    LogSection *meals_ = nullptr;
    LogSection *bottles_ = nullptr;
    LogSection *naps_ = nullptr;
    LogSection *nappies_ = nullptr;
    LogSection *potty_ = nullptr;
    LogSection *accidents_ = nullptr;
    LogSection *sunscreen_ = nullptr;
    QLineEdit *moodNotes_ = nullptr;
    QLineEdit *dayMoodNotes_ = nullptr;
    QLineEdit *pottyNotes_ = nullptr;
    QLineEdit *accidentsNotes_ = nullptr;
    QPlainTextEdit *note_ = nullptr;
    platform::ui::BusyButton *save_ = nullptr;
};

} // namespace zumbel
