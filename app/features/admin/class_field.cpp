/*
 * Stacks a label, a combo box and an indeterminate progress bar, and shows or hides them by the
 * state of an asynchronous class list. The field keeps no choice of its own: a pick goes out
 * through onChosen, and the caller hands the current id back with the next show().
 */
#include "app/features/admin/class_field.h"

#include "platform/ui/text_label.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zumbel {

ClassField::ClassField(const QString &comboName, std::function<void(std::optional<QString>)> onChosen, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    label_ = new platform::ui::TextLabel(this);
    column->addWidget(label_);
    combo_ = new QComboBox(this);
    combo_->setObjectName(comboName);
    combo_->setStyleSheet(QStringLiteral("QComboBox::drop-down { border: none; width: 28px; }"));
    column->addWidget(combo_);
    loading_ = new QProgressBar(this);
    loading_->setRange(0, 0);
    loading_->setTextVisible(false);
    loading_->setFixedHeight(3);
    column->addWidget(loading_);
    // activated fires only for a user's pick, so refilling the box in show() never calls onChosen.
    // The none entry carries no item data, and its invalid QVariant becomes nullopt.
    connect(combo_, &QComboBox::activated, this, [this, onChosen = std::move(onChosen)](int index) {
        const QVariant id = combo_->itemData(index);
        onChosen(id.isValid() ? std::optional(id.toString()) : std::nullopt);
    });
}

void ClassField::show(const platform::state::AsyncValue<QList<SchoolClass>> &classes,
                      const std::optional<QString> &chosen, const QString &label, const QString &noneText)
{
    const bool listed = classes.hasValue();
    label_->setText(label);
    label_->setVisible(listed || !classes.hasError());
    combo_->setVisible(listed);
    loading_->setVisible(!listed && !classes.hasError());
    if (!listed)
        return;
    const QSignalBlocker quiet(combo_);
    combo_->clear();
    combo_->addItem(noneText);
    // With the entries none, a, b and b chosen, the count is 3 once b is added, so index becomes
    // 2. A chosen id without a match leaves -1.
    int index = chosen ? -1 : 0;
    for (const SchoolClass &schoolClass : classes.value()) {
        combo_->addItem(schoolClass.name(), schoolClass.id());
        if (chosen == schoolClass.id())
            index = combo_->count() - 1;
    }
    combo_->setCurrentIndex(index);
}

} // namespace zumbel

#include "moc_class_field.cpp"
