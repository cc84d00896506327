// Adding a parent or guardian to a family, or changing one. The e-mail of a
// parent whose app account is linked stays as it is.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/core/widgets/sheet_scaffold.h"
#include "app/data/models/parent_record.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace zumbel {

class LabeledField;

namespace platform::ui {
class ChoiceChips;
class WindowHost;
} // namespace platform::ui

namespace families {

class ParentSheet : public RenderedWidget {
    Q_OBJECT
public:
    // Adds to familyId when record is none, else edits the record.
    ParentSheet(platform::state::ProviderContainer &container, QString familyId, std::optional<ParentRecord> record,
                QWidget *parent = nullptr);

    // On success the family's parents reload and the sheet closes.
    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  QString familyId, std::optional<ParentRecord> record);

    // "A B C": "A" and "B C"; the rest joined by single blanks as split.
    static std::pair<QString, QString> splitName(const QString &fullName);
    // The edit's columns: no "email" for a linked parent; blanks are null.
    static QJsonObject editRow(const ParentRecord &record, const QString &firstName, const QString &lastName,
                               const QString &email, const QString &phone, const QString &relationship, bool emergency);

    QCoro::Task<void> save();

private:
    void render() override;

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString familyId_;
    std::optional<ParentRecord> record_;
    QString relationship_;
    // The one parent this sheet adds, on every press.
    const QString createId_ = newCreateId();
    platform::ui::ActionFlag saving_{[this](bool) { render(); }};
    SheetScaffold scaffold_;
    QLabel *title_;
    QLineEdit *first_;
    QLineEdit *last_;
    LabeledField *firstField_;
    LabeledField *lastField_;
    platform::ui::ChoiceChips *relations_;
    QLineEdit *email_;
    QLineEdit *phone_;
    LabeledField *emailField_;
    LabeledField *phoneField_;
    QCheckBox *emergency_;
    QLabel *emergencyLine_;
};

} // namespace families
} // namespace zumbel
