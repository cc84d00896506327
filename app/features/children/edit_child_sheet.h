// The sheet in which administrator-like staff change a child's names, date
// of birth, gender, class, photo consent and notes; one update of the row.
#pragma once

#include "app/core/widgets/sheet_scaffold.h"
#include "app/data/models/child.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zumbel {

class LabeledField;

namespace platform::ui {
class SwitchRow;
class WindowHost;
} // namespace platform::ui

class EditChildSheet : public QWidget {
    Q_OBJECT
public:
    // Run after a successful update, before the sheet closes, with the class
    // the child now has.
    using OnSaved = std::function<void(platform::state::ProviderContainer &, const std::optional<QString> &classId)>;

    EditChildSheet(platform::state::ProviderContainer &container, Child child, OnSaved onSaved,
                   QWidget *parent = nullptr);

    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  Child child, OnSaved onSaved);

    // The update row, keys in the order they are written.
    QJsonObject updateRow() const;
    bool isSaving() const { return saving_.isBusy(); }
    QDate dateOfBirth() const { return dob_; }

    static QDate firstSelectableDate() { return QDate::currentDate().addDays(-3650); }

    QCoro::Task<void> save();
    QCoro::Task<void> pickDob();

private:
    void render();
    bool validate();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    Child child_;
    OnSaved onSaved_;
    QDate dob_;
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};
    SheetScaffold scaffold_;
    QLabel *title_;
    QLineEdit *firstName_;
    QLineEdit *lastName_;
    LabeledField *firstField_;
    LabeledField *lastField_;
    QPushButton *dobTile_;
    QLabel *dobLabel_;
    QComboBox *gender_;
    LabeledField *genderField_;
    QComboBox *class_;
    LabeledField *classField_;
    QWidget *classLoading_;
    platform::ui::SwitchRow *consent_;
    QPlainTextEdit *medical_;
    QPlainTextEdit *dietary_;
    LabeledField *medicalField_;
    LabeledField *dietaryField_;
};

} // namespace zumbel
