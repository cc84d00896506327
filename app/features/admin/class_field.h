// The class choice of the staff forms: a label over "No specific class" and
// the school's classes, a thin progress bar while they load, nothing when
// they failed. A stored class the list does not hold shows no entry.
#pragma once

#include "app/data/models/school_class.h"
#include "platform/state/state.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;

namespace zumbel {

class ClassField : public QWidget {
    Q_OBJECT
public:
    // onChosen gets the chosen class id, or none for "No specific class".
    ClassField(const QString &comboName, std::function<void(std::optional<QString>)> onChosen,
               QWidget *parent = nullptr);

    void show(const platform::state::AsyncValue<QList<SchoolClass>> &classes, const std::optional<QString> &chosen,
              const QString &label, const QString &noneText);

private:
    QLabel *label_;
    QComboBox *combo_;
    QProgressBar *loading_;
};

} // namespace zumbel
