// The page that enrols a new child ("/add-child", optional "classId" query):
// names, date of birth, gender, class, photo consent and health notes; then
// the link-to-family sheet, a message by its answer, and back.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zumbel {

class LabeledField;

namespace platform::ui {
class BusyButton;
class SwitchRow;
} // namespace platform::ui

class AddChildScreen : public QWidget {
    Q_OBJECT
public:
    AddChildScreen(platform::state::ProviderContainer &container, std::optional<QString> classId,
                   QWidget *parent = nullptr);

    std::optional<QString> selectedClassId() const;
    std::optional<QDate> dateOfBirth() const { return dob_; }
    bool isSaving() const { return saving_; }

    // Where the picker opens, always: three years before today.
    static QDate pickerInitialDate() { return QDate::currentDate().addDays(-1095); }

    QCoro::Task<void> submit();
    QCoro::Task<void> pickDob();

protected:
    // Colours are read again once the screen sits in a themed window.
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    bool validate();
    void showBar(const QString &text);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    std::optional<QString> classId_;
    std::optional<QDate> dob_;
    bool saving_ = false;
    QToolButton *back_;
    QLabel *title_;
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
