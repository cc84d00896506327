// The editor of one class's plan for one week: the child of the week, theme,
// songs, books, activities, learning goals and notes, and "Save Week".
#pragma once

#include "app/data/models/weekly_content.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QDate>
#include <QSet>
#include <QWidget>
#include <optional>

class QLineEdit;

namespace zumbel {

class ChipListEditor;
class ChildOfTheWeekCard;

namespace platform::ui {
class AutoGrowTextEdit;
class BusyButton;
class SectionCard;
} // namespace platform::ui

class WeeklyContentEditor : public QWidget {
    Q_OBJECT
public:
    WeeklyContentEditor(platform::state::ProviderContainer &container, QString classId, QWidget *parent = nullptr);

    // Refills every field from the plan (none: an empty week), dropping what
    // was typed and not saved.
    void load(const QDate &weekStart, const std::optional<WeeklyContent> &plan);
    // A newer stored plan of the week shown (a save from a planner closed
    // since): it fills the fields unless they were typed in since they were
    // filled, which stays.
    void follow(const QDate &weekStart, const std::optional<WeeklyContent> &plan);
    // Whether a save of the week shown runs; another week's save does not
    // hold this one back.
    bool isSaving() const { return savingWeeks_.contains(weekStart_); }
    QCoro::Task<void> save();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showSaving();
    void retext();
    // The plan as typed, without its school and author.
    WeeklyContent::Fields draft() const;
    platform::ui::SectionCard *section(const QString &name, const QString &icon, const QColor &accent);

    platform::state::ProviderContainer *container_;
    QString classId_;
    QDate weekStart_;
    std::optional<WeeklyContent> plan_;
    QSet<QDate> savingWeeks_;
    // Counts the user's changes of the fields, and where the count stood when
    // load() last filled them: a save's answer refills the fields only while
    // nothing was typed since its press or since they were last filled.
    quint64 edits_ = 0;
    quint64 editsAtLoad_ = 0;
    bool filling_ = false;

    ChildOfTheWeekCard *childCard_;
    std::optional<QString> childOfTheWeekId_;
    QLineEdit *theme_;
    platform::ui::AutoGrowTextEdit *themeDescription_;
    ChipListEditor *songs_;
    ChipListEditor *books_;
    ChipListEditor *activities_;
    ChipListEditor *goals_;
    platform::ui::AutoGrowTextEdit *notes_;
    platform::ui::BusyButton *saveButton_ = nullptr;
    QList<platform::ui::SectionCard *> sections_;
};

} // namespace zumbel
