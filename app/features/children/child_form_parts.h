// Pieces the child forms (add child, edit child) share: the gender and
// class choices and the row values.
#pragma once

#include "app/data/models/school_class.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QLineEdit;

namespace zumbel {

class AppLocalizations;
class LabeledField;

namespace child_form {

// The choice's entries: "Male" and "Female" (stored in English), and a stored
// value that is neither, kept as it came so that it is written back.
void fillGender(QComboBox *combo, const std::optional<QString> &current, const AppLocalizations &texts);
// The classes in order, id as data; a current id the list lacks is kept as
// an entry of its own.
void fillClasses(QComboBox *combo, const QList<SchoolClass> &classes, const std::optional<QString> &current);
std::optional<QString> currentData(const QComboBox *combo);
// "male"/"female", a kept value lower-cased, or none.
std::optional<QString> genderColumn(const std::optional<QString> &gender);
// Trimmed, or none when nothing is left.
std::optional<QString> trimmedOrNone(const QString &text);
// The checks both child forms make first: the two names and the gender;
// each failing field shows required. True when all pass.
bool checkNamesAndGender(LabeledField *firstField, const QLineEdit *firstName, LabeledField *lastField,
                         const QLineEdit *lastName, LabeledField *genderField, const QComboBox *gender,
                         const QString &required);
// The stored gender as the choice shows it: first letter upper-cased.
std::optional<QString> genderChoice(const std::optional<QString> &stored);
// The stored gender as the profile shows it: first letter upper-cased, the
// two values the forms write ("Male", "Female") in the current language.
QString genderShown(const QString &stored, const AppLocalizations &texts);
// The picker opens on the nearest selectable date.
QDate clampDate(const QDate &date, const QDate &first, const QDate &last);

} // namespace child_form

} // namespace zumbel
