// The building blocks of the log editor's sections: a titled section, the
// attendance choice, mood and meal choices, counters and one-line notes.
#pragma once

#include "app/data/models/daily_log_enums.h"

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QLineEdit;
class QVBoxLayout;

namespace zumbel {

namespace platform::ui {
class ChoiceBoxes;
class CounterTile;
} // namespace platform::ui

class LogSection : public QWidget {
    Q_OBJECT
public:
    LogSection(const QString &name, const QString &title, QWidget *parent = nullptr);
    void addContent(QWidget *content);
    void addContent(QLayout *content);

private:
    QVBoxLayout *column_;
};

// Present or Absent: tinted in its colour while selected.
class AttendanceButton : public QPushButton {
    Q_OBJECT
public:
    AttendanceButton(const QString &name, const QString &label, const QString &iconName, const QColor &color,
                     QWidget *parent = nullptr);
    void setSelected(bool selected);

private:
    void restyle();
    QString iconName_;
    QColor color_;
    bool selected_ = false;
};

// Happy, tired, upset, unwell; a tap on the chosen one clears it.
platform::ui::ChoiceBoxes *moodPicker(const QString &name, std::optional<ArrivalMood> selected,
                                      std::function<void(std::optional<ArrivalMood>)> onChanged, QWidget *parent);

// A meal's name, then ate well, ate some, ate none; a tap on the chosen one
// clears it.
QWidget *mealRow(const QString &name, const QString &label, std::optional<MealStatus> selected,
                 std::function<void(std::optional<MealStatus>)> onChanged, QWidget *parent);

// A counter from 0 up, without an upper bound.
platform::ui::CounterTile *counterTile(const QString &name, const QString &emoji, const QString &label, int value,
                                       std::function<void(int)> onChanged, QWidget *parent);

QLineEdit *inlineNotesField(const QString &name, const QString &text, const QString &hint, QWidget *parent);

QString moodLabel(const QWidget *widget, ArrivalMood mood);
QString mealStatusLabel(const QWidget *widget, MealStatus status);

} // namespace zumbel
