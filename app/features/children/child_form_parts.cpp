/*
 * Moves values between the child forms' widgets and the record. The fill functions put stored
 * values into a combo box as item data, with the shown names as text; currentData reads the data
 * back, and genderColumn and trimmedOrNone shape what was entered for storing. An empty optional
 * means no choice or nothing entered.
 */
#include "app/features/children/child_form_parts.h"

#include "app/core/widgets/labeled_field.h"
#include "app/l10n/app_localizations.h"

#include <QComboBox>
#include <QLineEdit>

namespace zumbel {

namespace child_form {

void fillGender(QComboBox *combo, const std::optional<QString> &current, const AppLocalizations &texts)
{
    // Clearing and refilling change the current index; blocked signals keep that from looking like
    // the user's choice.
    const QSignalBlocker quiet(combo);
    // Must come before clear(), which loses the selection: without a given value, a refill in
    // another language keeps what was chosen.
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

bool checkNamesAndGender(LabeledField *firstField, const QLineEdit *firstName, LabeledField *lastField,
                         const QLineEdit *lastName, LabeledField *genderField, const QComboBox *gender,
                         const QString &required)
{
    // All three errors are set before any is tested, so every failing field is marked at once and
    // a corrected one loses its message.
    firstField->setError(firstName->text().trimmed().isEmpty() ? required : QString());
    lastField->setError(lastName->text().trimmed().isEmpty() ? required : QString());
    genderField->setError(currentData(gender) ? QString() : required);
    return firstField->error().isEmpty() && lastField->error().isEmpty() && genderField->error().isEmpty();
}

std::optional<QString> genderChoice(const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    // "male" becomes "Male", matching the item data that fillGender looks for.
    return stored->left(1).toUpper() + stored->mid(1);
}

QString genderShown(const QString &stored, const AppLocalizations &texts)
{
    const QString shown = genderChoice(stored).value_or(QString());
    if (shown == QStringLiteral("Male"))
        return texts.text(QStringLiteral("male"));
    if (shown == QStringLiteral("Female"))
        return texts.text(QStringLiteral("female"));
    return shown;
}

QDate clampDate(const QDate &date, const QDate &first, const QDate &last)
{
    // An invalid date, such as one never set, opens on the last selectable day.
    if (!date.isValid() || date > last)
        return last;
    return date < first ? first : date;
}

} // namespace child_form

} // namespace zumbel
