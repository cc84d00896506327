/*
 * Stacks a label, a caller's input and an error line in one column. The error label is both
 * display and state: setError() writes its text and visibility, and error() reads them back.
 */
#include "app/core/widgets/labeled_field.h"

#include "platform/ui/text_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

LabeledField::LabeledField(const QString &objectName, QWidget *input, QWidget *parent)
    : QWidget(parent), label_(new platform::ui::TextLabel(this)), input_(input),
      error_(new platform::ui::TextLabel(this))
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    label_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
    error_->setObjectName(objectName + QStringLiteral("Error"));
    error_->setStyleSheet(QStringLiteral("color: #D05050; font-size: 12px;"));
    error_->hide();
    // The input becomes a child here, so it is deleted together with the field.
    input_->setParent(this);
    column->addWidget(label_);
    column->addWidget(input_);
    column->addWidget(error_);
}

void LabeledField::setLabel(const QString &label)
{
    label_->setText(label);
}

void LabeledField::setError(const QString &error)
{
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
}

QString LabeledField::error() const
{
    // isHidden() looks at the label's own flag, so an error set before the window is shown is
    // still returned.
    return error_->isHidden() ? QString() : error_->text();
}

} // namespace zumbel

#include "moc_labeled_field.cpp"
