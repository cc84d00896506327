/*
 * Builds the widgets that a day's log editor is put together from, and maps moods and meal answers
 * to colours, emoji and translated labels. Each builder creates its widget under the given parent,
 * names it and fills in the starting value; where it takes a callback, that is connected last, so
 * filling in does not report a change. Choice boxes know only strings: wireString makes an
 * option's value from the enum, and the matching FromString function turns the selection back when
 * it changes. The widgets hold no log, so the caller stores what the callbacks report.
 */
#include "app/features/daily_log/child_log_sections.h"

#include "app/features/daily_log/daily_log_palette.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_boxes.h"
#include "platform/ui/counter_tile.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_adaptive_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <limits>

namespace zumbel {

using platform::ui::withOpacity;

namespace {

QString text(const QWidget *widget, const QString &key)
{
    return AppLocalizations::of(widget)->text(key);
}

// The colour of the option's box, used again as the base for its label colour in mealRow. The
// return after the switch serves a value outside the enum; without a default case, compilers can
// warn when a new status is not handled here.
QColor mealColor(MealStatus status)
{
    switch (status) {
    case MealStatus::ateWell:
        return daily_log_palette::green();
    case MealStatus::ateSome:
        return daily_log_palette::amber();
    case MealStatus::ateNone:
        return daily_log_palette::red();
    }
    return daily_log_palette::green();
}

QString mealEmoji(MealStatus status)
{
    switch (status) {
    case MealStatus::ateWell:
        return QStringLiteral("😊");
    case MealStatus::ateSome:
        return QStringLiteral("😐");
    case MealStatus::ateNone:
        return QStringLiteral("😞");
    }
    return {};
}

} // namespace

// The widget only supplies the localizations. The result is plain text for the language of the
// moment, so a label already handed to a widget has to be fetched again after a language change.
QString moodLabel(const QWidget *widget, ArrivalMood mood)
{
    switch (mood) {
    case ArrivalMood::happy:
        return text(widget, QStringLiteral("moodHappy"));
    case ArrivalMood::tired:
        return text(widget, QStringLiteral("moodTired"));
    case ArrivalMood::upset:
        return text(widget, QStringLiteral("moodUpset"));
    case ArrivalMood::unwell:
        return text(widget, QStringLiteral("moodUnwell"));
    }
    return {};
}

QString mealStatusLabel(const QWidget *widget, MealStatus status)
{
    switch (status) {
    case MealStatus::ateWell:
        return text(widget, QStringLiteral("mealAteWell"));
    case MealStatus::ateSome:
        return text(widget, QStringLiteral("mealAteSome"));
    case MealStatus::ateNone:
        return text(widget, QStringLiteral("mealAteNone"));
    }
    return {};
}

// The heading's object name is derived from the section's: "meals" gives "mealsTitle". The heading
// is added first, so whatever addContent brings later stands below it, in the order of the calls.
LogSection::LogSection(const QString &name, const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 8, 0, 4);
    column_->setSpacing(8);
    auto *heading = new platform::ui::TextLabel(title, this);
    heading->setObjectName(name + QStringLiteral("Title"));
    heading->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: %1;")
                               .arg(ZumbelAdaptiveColors::of(this).textPrimary.name()));
    column_->addWidget(heading);
}

// The column is this widget's installed layout, so adding the content also makes the section its
// parent and owner.
void LogSection::addContent(QWidget *content)
{
    column_->addWidget(content);
}

// A nested layout must not have a parent yet; the column takes it over, and the widgets in it
// become children of the section.
void LogSection::addContent(QLayout *content)
{
    column_->addLayout(content);
}

// The button is not checkable: a click leaves its look alone until the owner calls setSelected.
// The restyle at the end draws the unselected look, as selected_ starts out false.
AttendanceButton::AttendanceButton(const QString &name, const QString &label, const QString &iconName,
                                   const QColor &color, QWidget *parent)
    : QPushButton(parent), iconName_(iconName), color_(color)
{
    platform::ui::setButtonText(this, label);
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    restyle();
}

void AttendanceButton::setSelected(bool selected)
{
    selected_ = selected;
    restyle();
}

// Icon and style sheet are both rebuilt from selected_, so the icon's ink matches the label's.
void AttendanceButton::restyle()
{
    const auto c = ZumbelAdaptiveColors::of(this);
    const QColor ink = selected_ ? color_ : c.textSecondary;
    setIcon(platform::ui::KitIcons::icon(iconName_, 20, ink));
    // The first arg fills %1, the second %2, and the last one fills %3 to %5 together, so their
    // order matters. Selected gives a 15% tint, a 2px border in the button's colour and weight
    // 700; unselected gives the plain surface, a 1px border and weight 500. The tint is written as
    // HexArgb because the default name() drops the alpha and would give the full colour.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2px "
                                 "solid %3; border-radius: 12px; color: %4;"
                                 " font-weight: %5; padding: 8px; }")
                      .arg(selected_ ? withOpacity(color_, 0.15).name(QColor::HexArgb) : c.surface.name())
                      .arg(selected_ ? 2 : 1)
                      .arg(selected_ ? color_.name() : c.border.name(), ink.name(), selected_ ? "700" : "500"));
}

// All four moods share the green tint, unlike the meals, whose colour depends on the answer. The
// label ink is worked out once, for green over the page background.
platform::ui::ChoiceBoxes *moodPicker(const QString &name, std::optional<ArrivalMood> selected,
                                      std::function<void(std::optional<ArrivalMood>)> onChanged, QWidget *parent)
{
    auto *boxes = new platform::ui::ChoiceBoxes(150, parent);
    boxes->setObjectName(name);
    const QColor green = daily_log_palette::green();
    const QColor ink = daily_log_palette::labelOnTint(green, ZumbelAdaptiveColors::of(parent).background);
    QList<platform::ui::ChoiceBoxOption> options;
    for (ArrivalMood mood : {ArrivalMood::happy, ArrivalMood::tired, ArrivalMood::upset, ArrivalMood::unwell})
        options << platform::ui::ChoiceBoxOption{wireString(mood), emoji(mood), moodLabel(parent, mood), green, ink};
    boxes->setOptions(options);
    // Without a mood nothing is selected, and the boxes stay as they were created.
    if (selected)
        boxes->setSelected(wireString(*selected));
    // The boxes are also the context object, so the connection ends when they are destroyed and
    // the captured pointer is not used after that.
    QObject::connect(boxes, &platform::ui::ChoiceBoxes::selectionChanged, boxes,
                     [boxes, onChanged] { onChanged(arrivalMoodFromString(boxes->selected())); });
    return boxes;
}

// The caption and its boxes sit in one widget called name; the boxes themselves are called name +
// "Chips", so "lunch" holds "lunchChips".
QWidget *mealRow(const QString &name, const QString &label, std::optional<MealStatus> selected,
                 std::function<void(std::optional<MealStatus>)> onChanged, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *caption = new platform::ui::TextLabel(label, row);
    // One fixed width for the caption makes the boxes of rows stacked above each other start at
    // the same place, however long the meal's name is.
    caption->setFixedWidth(130);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(ZumbelAdaptiveColors::of(row).textPrimary.name()));
    line->addWidget(caption);
    const QColor page = ZumbelAdaptiveColors::of(row).background;
    auto *boxes = new platform::ui::ChoiceBoxes(120, row);
    boxes->setObjectName(name + QStringLiteral("Chips"));
    QList<platform::ui::ChoiceBoxOption> options;
    // The label ink is worked out for each status, because each tints the page in its own colour.
    for (MealStatus status : {MealStatus::ateWell, MealStatus::ateSome, MealStatus::ateNone})
        options << platform::ui::ChoiceBoxOption{wireString(status), mealEmoji(status), mealStatusLabel(row, status),
                                                 mealColor(status),
                                                 daily_log_palette::labelOnTint(mealColor(status), page)};
    boxes->setOptions(options);
    if (selected)
        boxes->setSelected(wireString(*selected));
    QObject::connect(boxes, &platform::ui::ChoiceBoxes::selectionChanged, boxes,
                     [boxes, onChanged] { onChanged(mealStatusFromString(boxes->selected())); });
    // The stretch of 1 gives the boxes the width that the fixed caption leaves.
    line->addWidget(boxes, 1);
    return row;
}

platform::ui::CounterTile *counterTile(const QString &name, const QString &emoji, const QString &label, int value,
                                       std::function<void(int)> onChanged, QWidget *parent)
{
    auto *tile = new platform::ui::CounterTile(emoji + ' ' + label, parent);
    tile->setObjectName(name);
    tile->setRange(0, std::numeric_limits<int>::max());
    // Set before the connection below, so the starting value is not reported through onChanged.
    tile->setValue(value);
    QObject::connect(tile, &platform::ui::CounterTile::valueChanged, tile, std::move(onChanged));
    return tile;
}

// There is no callback here: the caller connects to the returned field. The parameter text hides
// the helper of that name inside this function, so the hint has to arrive already translated.
QLineEdit *inlineNotesField(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    const auto c = ZumbelAdaptiveColors::of(parent);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px "
                       "solid %2; border-radius: 8px;"
                       " padding: 5px 8px; color: %3; } "
                       "QLineEdit:focus { border-color: %4; }")
            .arg(c.surface.name(), c.border.name(), c.textPrimary.name(), daily_log_palette::green().name()));
    return field;
}

} // namespace zumbel

#include "moc_child_log_sections.cpp"
