#include "app/features/children/child_form_parts.h"

#include "app/l10n/app_localizations.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

LabeledField::LabeledField(const QString &objectName, QWidget *input, QWidget *parent)
    : QWidget(parent), label_(new QLabel(this)), input_(input), error_(new QLabel(this))
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    label_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
    error_->setObjectName(objectName + QStringLiteral("Error"));
    error_->setStyleSheet(QStringLiteral("color: #D05050; font-size: 12px;"));
    error_->hide();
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
    return error_->isHidden() ? QString() : error_->text();
}

namespace child_form {

void fillGender(QComboBox *combo, const std::optional<QString> &current, const AppLocalizations &texts)
{
    const QSignalBlocker quiet(combo);
    const std::optional<QString> selected = current ? current : currentData(combo);
    combo->clear();
    combo->addItem(texts.text(QStringLiteral("male")), QStringLiteral("Male"));
    combo->addItem(texts.text(QStringLiteral("female")), QStringLiteral("Female"));
    if (selected && *selected != QStringLiteral("Male") && *selected != QStringLiteral("Female"))
        combo->addItem(*selected, *selected);
    combo->setCurrentIndex(selected ? combo->findData(*selected) : -1);
}

void fillClasses(QComboBox *combo, const QList<SchoolClass> &classes, const std::optional<QString> &current)
{
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const SchoolClass &schoolClass : classes)
        combo->addItem(schoolClass.name(), schoolClass.id());
    if (current && combo->findData(*current) < 0)
        combo->addItem(*current, *current);
    combo->setCurrentIndex(current ? combo->findData(*current) : -1);
}

std::optional<QString> currentData(const QComboBox *combo)
{
    if (combo->currentIndex() < 0)
        return std::nullopt;
    return combo->currentData().toString();
}

std::optional<QString> genderColumn(const std::optional<QString> &gender)
{
    if (!gender)
        return std::nullopt;
    return gender->toLower();
}

std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> genderChoice(const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored->left(1).toUpper() + stored->mid(1);
}

QDate clampDate(const QDate &date, const QDate &first, const QDate &last)
{
    if (!date.isValid() || date > last)
        return last;
    return date < first ? first : date;
}

} // namespace child_form

} // namespace zumbel
