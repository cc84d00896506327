// The page that enrols a new child ("/add-child", optional "classId" query):
// names, date of birth, gender, class, photo consent and health notes; then
// the link-to-family sheet, a message by its answer, and back.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zumbel {

class LabeledField;
class PageTitleBar;

namespace platform::ui {
class BusyButton;
class SwitchRow;
} // namespace platform::ui

class AddChildScreen : public RenderedWidget {
    Q_OBJECT
public:
    AddChildScreen(platform::state::ProviderContainer &container, std::optional<QString> classId,
                   QWidget *parent = nullptr);

    std::optional<QString> selectedClassId() const;
    std::optional<QDate> dateOfBirth() const { return dob_; }
    bool isSaving() const { return saving_.isBusy(); }

    // Where the picker opens, always: three years before today.
    static QDate pickerInitialDate() { return QDate::currentDate().addDays(-1095); }

    // button: the catalogue key of the pressed button's label, which a
    // failure's message names.
    QCoro::Task<void> submit(QString button);
    QCoro::Task<void> pickDob();

private:
    void render() override;
    bool validate();
    void showBar(const QString &text);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    std::optional<QString> classId_;
    std::optional<QDate> dob_;
    // The one child this screen adds, on every press.
    const QString createId_ = newCreateId();
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};
    PageTitleBar *bar_;
    platform::ui::BusyButton *save_;
    QList<QLabel *> sections_;
    QLineEdit *firstName_;
    QLineEdit *lastName_;
    LabeledField *firstField_;
    LabeledField *lastField_;
    QPushButton *dobTile_;
    QLabel *dobCaption_;
    QLabel *dobValue_;
    QComboBox *gender_;
    LabeledField *genderField_;
    QComboBox *class_;
    LabeledField *classField_;
    QWidget *classLoading_;
    QLabel *classError_;
    platform::ui::SwitchRow *consent_;
    QPlainTextEdit *medical_;
    QPlainTextEdit *dietary_;
    LabeledField *medicalField_;
    LabeledField *dietaryField_;
    platform::ui::BusyButton *add_;
};

} // namespace zumbel
