// The sheet that creates or edits a class: name, age group, capacity, colour,
// and which sections the daily log shows for the class.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "app/data/models/class_log_config.h"
#include "app/data/models/school_class.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace zumbel {

class LabeledField;

namespace platform::ui {
class Spinner;
class SwitchRow;
class WindowHost;
} // namespace platform::ui

class ClassFormSheet : public RenderedWidget {
    Q_OBJECT
public:
    ClassFormSheet(platform::state::ProviderContainer &container, QString schoolId,
                   std::optional<SchoolClass> schoolClass, platform::ui::DataCallback afterSave,
                   QWidget *parent = nullptr);

    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  QString schoolId, std::optional<SchoolClass> schoolClass,
                                  platform::ui::DataCallback afterSave);

    static const QStringList &palette();
    static QColor hexToColor(const QString &text);
    // Digits only; empty or too large for an integer gives none.
    static std::optional<int> parseCapacity(const QString &text);

    const QString &colour() const { return colour_; }
    const std::optional<ClassLogConfig> &config() const { return config_; }
    bool isSaving() const { return saving_.isBusy(); }

    QCoro::Task<void> save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render() override;
    QCoro::Task<void> loadConfig();
    void setFlag(const ClassLogConfig::Changes &changes);
    // Fills the fields with the class as stored.
    void showStored(const SchoolClass &stored);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString schoolId_;
    std::optional<SchoolClass> class_;
    platform::ui::DataCallback afterSave_;
    QString colour_;
    std::optional<ClassLogConfig> config_;
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};
    SheetScaffold scaffold_;
    bool configRequested_ = false;
    // A class this sheet created whose sections failed to save: pressing
    // again updates it instead of creating another.
    std::optional<QString> createdId_;
    // The one class this sheet creates, on every press.
    const QString createId_ = newCreateId();
    QLabel *title_;
    QLineEdit *name_;
    QLineEdit *ageGroup_;
    QLineEdit *capacity_;
    LabeledField *nameField_;
    LabeledField *ageField_;
    LabeledField *capacityField_;
    QLabel *colourLabel_;
    QList<QWidget *> swatches_;
    QLabel *featuresTitle_;
    QLabel *featuresLine_;
    platform::ui::Spinner *configSpinner_;
    QWidget *toggles_;
    QList<platform::ui::SwitchRow *> rows_;
};

} // namespace zumbel
