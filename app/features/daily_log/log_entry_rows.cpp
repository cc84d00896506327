/*
 * Builds the editable rows of the log editor for naps, nappy changes and bottles. Each row owns a
 * copy of its record: a picked value, a source button or typed text changes that copy, and the row
 * then emits changed with the whole record. SessionRow supplies the shared frame, into which the
 * derived constructors insert their own widgets. Answers from a picker or sheet arrive through
 * coroutines, which check that the row still exists before touching it. refresh() copies the
 * record back into chips and source buttons, while text fields are filled once, at construction.
 */
#include "app/features/daily_log/log_entry_rows.h"

#include "app/features/daily_log/daily_log_palette.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/text_label.h"
#include "platform/ui/time_picker.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_adaptive_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

namespace {

QString text(const QWidget *widget, const char *key)
{
    return AppLocalizations::of(widget)->text(QString::fromLatin1(key));
}

QString fieldStyle(const QWidget *widget)
{
    const auto c = ZumbelAdaptiveColors::of(widget);
    // All colours go into one arg() call in placeholder order: surface, border, text, focus
    // border.
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; "
                          "border-radius: 8px; padding: 4px 8px; color: %3; }"
                          "QLineEdit:focus { border-color: %4; }")
        .arg(c.surface.name(), c.border.name(), c.textPrimary.name(), daily_log_palette::green().name());
}

QString nappyEmoji(NappyType type)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when NappyType grows. A value outside the list ends in a null string.
    switch (type) {
    case NappyType::wet:
        return QStringLiteral("💧");
    case NappyType::dirty:
        return QStringLiteral("💩");
    case NappyType::both:
        return QStringLiteral("💧💩");
    case NappyType::dry:
        return QStringLiteral("✅");
    }
    return {};
}

// The type sheet: the four types, a tap answers one.
QCoro::Task<std::optional<NappyType>> chooseNappyType(QWidget *from)
{
    // from is used only before the co_await, so the coroutine does not need it while the sheet is
    // open.
    auto *host = platform::ui::WindowHost::of(from);
    auto *content = new QWidget(host);
    content->setObjectName(QStringLiteral("nappyTypeSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 24);
    const auto c = ZumbelAdaptiveColors::of(from);
    for (NappyType type : {NappyType::wet, NappyType::dirty, NappyType::both, NappyType::dry}) {
        auto *line = new QPushButton(content);
        platform::ui::setButtonText(line, nappyEmoji(type) + QStringLiteral("   ") + nappyTypeLabel(from, type));
        line->setObjectName(QStringLiteral("nappyType_") + wireString(type));
        line->setFlat(true);
        line->setMinimumHeight(44);
        line->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px; font-size: 15px; color: %1;")
                                .arg(c.textPrimary.name()));
        // The button finds the modal entry around content at click time and answers through it.
        // The value is a NappyType, the same type show<NappyType> below is asked for, so the two
        // have to change together.
        QObject::connect(line, &QPushButton::clicked, content, [content, type] {
            if (auto *entry = platform::ui::ModalEntry::enclosing(content))
                entry->closeWith(type);
        });
        column->addWidget(line);
    }
    auto choosing = platform::ui::ModalSheet::show<NappyType>(host, content);
    co_return co_await std::move(choosing);
}

} // namespace

QString nappyTypeLabel(const QWidget *widget, NappyType type)
{
    switch (type) {
    case NappyType::wet:
        return text(widget, "nappyWet");
    case NappyType::dirty:
        return text(widget, "nappyDirty");
    case NappyType::both:
        return text(widget, "nappyBoth");
    case NappyType::dry:
        return text(widget, "nappyDry");
    }
    return {};
}

QString milkSourceLabel(const QWidget *widget, MilkSource source)
{
    switch (source) {
    case MilkSource::breast:
        return text(widget, "milkBreast");
    case MilkSource::formula:
        return text(widget, "milkFormula");
    case MilkSource::unspecified:
        return QStringLiteral("—");
    }
    return {};
}

TimeChip::TimeChip(const QString &name, QWidget *parent) : QFrame(parent)
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    const auto c = ZumbelAdaptiveColors::of(this);
    // name serves as object name, as id selector here and as prefix of the value label, so it has
    // to be a plain identifier: sleepFrom gives sleepFromValue. The chip reads its colours only
    // here.
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; "
                                 "border-radius: 8px; }"
                                 "QLabel { border: none; background: transparent; }")
                      .arg(name, c.surface.name(), c.border.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4, 10, 4);
    column->setSpacing(0);
    caption_ = new platform::ui::TextLabel(this);
    caption_->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(c.textSecondary.name()));
    value_ = new platform::ui::TextLabel(this);
    value_->setObjectName(name + QStringLiteral("Value"));
    value_->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(c.textPrimary.name()));
    column->addWidget(caption_);
    column->addWidget(value_);
}

void TimeChip::setCaption(const QString &caption)
{
    caption_->setText(caption);
}

void TimeChip::setValue(const QString &value)
{
    value_->setText(value);
}

QString TimeChip::value() const
{
    return value_->text();
}

// A tap is a release inside the chip; a press dragged off and let go elsewhere does nothing. The
// signal goes out last, so nothing of the chip is used after the slots have run.
void TimeChip::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint()))
        emit tapped();
}

// Lays down the two fixed ends: the remove icon as last item of the first line and the notes field
// as last item of the column. addToFirstLine() and addLine() count on both being there, which
// holds because the base is constructed before the derived row adds anything.
SessionRow::SessionRow(const std::optional<QString> &notes, QWidget *parent) : QFrame(parent)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 4, 0, 8);
    column_->setSpacing(6);
    firstLine_ = new QHBoxLayout();
    firstLine_->setSpacing(8);
    auto *remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("removeEntry"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setIcon(KitIcons::icon(QStringLiteral("close"), 18, ZumbelAdaptiveColors::of(this).textSecondary));
    firstLine_->addWidget(remove);
    column_->addLayout(firstLine_);
    notes_ = denseField(QStringLiteral("notes"), this);
    notes_->setPlaceholderText(text(this, "entryNotes"));
    notes_->setText(notes.value_or(QString()));
    column_->addWidget(notes_);
    // The row only passes the tap on; it neither hides nor deletes itself.
    connect(remove, &QToolButton::clicked, this, &SessionRow::removeRequested);
    // textEdited fires for typing but not for setText(), so filling the field above reports no
    // change. The lambda defers the pure virtual notesEdited() to an actual edit, when the derived
    // row is complete.
    connect(notes_, &QLineEdit::textEdited, this, [this](const QString &t) { notesEdited(t); });
}

// Inserts at the slot of the remove icon, so calls keep their order from left to right: the first
// widget goes to 0, the next to 1, and the icon moves on to 2.
void SessionRow::addToFirstLine(QWidget *widget, int stretch)
{
    firstLine_->insertWidget(firstLine_->count() - 1, widget, stretch);
}

// With the first line at 0 and the notes at 1, an added line takes 1 and pushes the notes to 2.
void SessionRow::addLine(QWidget *widget)
{
    column_->insertWidget(column_->count() - 1, widget);
}

void SessionRow::addArrow()
{
    auto *arrow = new platform::ui::TextLabel(this);
    arrow->setPixmap(KitIcons::pixmap(QStringLiteral("arrow_forward"), 16, ZumbelAdaptiveColors::of(this).textHint,
                                      devicePixelRatioF()));
    addToFirstLine(arrow);
}

QCoro::Task<void> SessionRow::pickTime(QTime current, std::function<void(QTime)> apply)
{
    // The callbacks passed in capture the row's this, so running one after the row's deletion
    // would write to freed memory. The guarded pointer turns null in that case.
    QPointer<SessionRow> self(this);
    auto picking = platform::ui::TimePicker::pick(platform::ui::WindowHost::of(this), current);
    const std::optional<QTime> picked = co_await std::move(picking);
    if (self && picked)
        apply(timeOfDay(*picked));
}

QLineEdit *SessionRow::denseField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setStyleSheet(fieldStyle(parent));
    return field;
}

// The base is built before record_, so record.notes is read before the record is moved from. The
// nappy and milk rows rely on the same order.
SleepSessionRow::SleepSessionRow(SleepSession record, QWidget *parent)
    : SessionRow(record.notes, parent), record_(std::move(record))
{
    setObjectName(QStringLiteral("sleepRow"));
    from_ = new TimeChip(QStringLiteral("sleepFrom"), this);
    from_->setCaption(text(this, "entryFrom"));
    to_ = new TimeChip(QStringLiteral("sleepTo"), this);
    to_->setCaption(text(this, "entryTo"));
    addToFirstLine(from_, 1);
    addArrow();
    addToFirstLine(to_, 1);
    // Start and end are edited independently: moving the start from 13:00 to 13:30 leaves an end
    // of 14:00 alone.
    connect(from_, &TimeChip::tapped, this, [this] {
        pickTime(record_.start, [this](QTime time) {
            record_.start = time;
            // The chips are updated before changed goes out, so a listener finds row and record in
            // agreement.
            refresh();
            emit changed(record_);
        });
    });
    connect(to_, &TimeChip::tapped, this, [this] {
        pickTime(record_.end, [this](QTime time) {
            record_.end = time;
            refresh();
            emit changed(record_);
        });
    });
    // Has to follow the creation of both chips, since it writes to them.
    refresh();
}

// An emptied field stores an empty string, not nullopt, and the two compare unequal in the record.
void SleepSessionRow::notesEdited(const QString &t)
{
    record_.notes = t;
    emit changed(record_);
}

void SleepSessionRow::refresh()
{
    from_->setValue(formatTimeOfDay(record_.start));
    to_->setValue(formatTimeOfDay(record_.end));
}

NappySessionRow::NappySessionRow(NappySession record, QWidget *parent)
    : SessionRow(record.notes, parent), record_(std::move(record))
{
    setObjectName(QStringLiteral("nappyRow"));
    time_ = new TimeChip(QStringLiteral("nappyTime"), this);
    time_->setCaption(text(this, "entryTime"));
    type_ = new TimeChip(QStringLiteral("nappyType"), this);
    type_->setCaption(text(this, "entryType"));
    addToFirstLine(time_, 1);
    addArrow();
    addToFirstLine(type_, 1);
    connect(time_, &TimeChip::tapped, this, [this] {
        pickTime(record_.time, [this](QTime time) {
            record_.time = time;
            refresh();
            emit changed(record_);
        });
    });
    connect(type_, &TimeChip::tapped, this, [this] { pickType(); });
    refresh();
}

void NappySessionRow::notesEdited(const QString &t)
{
    record_.notes = t;
    emit changed(record_);
}

// Asks for a type and applies it only if the row still exists and a type was answered; otherwise
// the record stays as it was and nothing is emitted. Choosing the current type again still emits
// changed.
QCoro::Task<void> NappySessionRow::pickType()
{
    QPointer<NappySessionRow> self(this);
    auto choosing = chooseNappyType(this);
    const std::optional<NappyType> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    record_.type = *chosen;
    refresh();
    emit changed(record_);
}

void NappySessionRow::refresh()
{
    time_->setValue(formatTimeOfDay(record_.time));
    type_->setValue(nappyTypeLabel(this, record_.type));
}

MilkSessionRow::MilkSessionRow(MilkSession record, QWidget *parent)
    : SessionRow(record.notes, parent), record_(std::move(record))
{
    setObjectName(QStringLiteral("milkRow"));
    time_ = new TimeChip(QStringLiteral("milkTime"), this);
    time_->setCaption(text(this, "entryTime"));
    amount_ = denseField(QStringLiteral("amount"), this);
    amount_->setPlaceholderText(text(this, "entryAmountMl"));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amount_->setMinimumHeight(40);
    // An amount of 0 is shown as 0; only a missing amount leaves the field to its placeholder.
    if (record_.amountMl)
        amount_->setText(QString::number(*record_.amountMl));
    addToFirstLine(time_, 1);
    addArrow();
    addToFirstLine(amount_, 1);

    auto *sources = new QWidget(this);
    sources->setObjectName(QStringLiteral("milkSource"));
    auto *sourceLine = new QHBoxLayout(sources);
    sourceLine->setContentsMargins(0, 0, 0, 0);
    sourceLine->setSpacing(8);
    for (MilkSource s : {MilkSource::breast, MilkSource::formula, MilkSource::unspecified}) {
        auto *choice = new QPushButton(sources);
        platform::ui::setButtonText(choice, milkSourceLabel(this, s));
        // The name links button and source: refresh() builds the same string from the record to
        // find the chosen button, so the prefix has to match there.
        choice->setObjectName(QStringLiteral("milkSource_") + wireString(s));
        choice->setCheckable(true);
        choice->setCursor(Qt::PointingHandCursor);
        choice->setMinimumHeight(36);
        choice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        sourceLine->addWidget(choice, 1);
        // A tap on the chosen one reports the same source again.
        connect(choice, &QPushButton::clicked, this, [this, s] {
            record_.source = s;
            // The click has already toggled the checkable button, and no button group keeps the
            // choice exclusive. refresh() sets every button from the record, which unchecks the
            // former choice and checks a chosen one again after a second tap.
            refresh();
            emit changed(record_);
        });
        sources_ << choice;
    }
    addLine(sources);

    connect(amount_, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Text that does not parse clears the amount but stays in the field: 150 gives 150, 150x
        // gives no amount.
        record_.amountMl = parseAmountMl(t);
        emit changed(record_);
    });
    connect(time_, &TimeChip::tapped, this, [this] {
        pickTime(record_.time, [this](QTime time) {
            record_.time = time;
            refresh();
            emit changed(record_);
        });
    });
    // Runs after sources_ is filled, because it gives the buttons their first style and checked
    // state.
    refresh();
}

void MilkSessionRow::notesEdited(const QString &t)
{
    record_.notes = t;
    emit changed(record_);
}

// Leaves the amount field alone: rewriting it from the record would wipe typed text that did not
// parse as soon as a time or source is chosen.
void MilkSessionRow::refresh()
{
    time_->setValue(formatTimeOfDay(record_.time));
    const ZumbelAdaptiveColors colors = ZumbelAdaptiveColors::of(this);
    const QColor green = daily_log_palette::green();
    // name() writes a colour without its alpha, so the light green is blended over the surface
    // first to give an opaque tint.
    const QString style =
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
                       "padding: 6px 8px; font-size: 13px; font-weight: 500; }"
                       "QPushButton:checked { background: %4; color: %5; border: 2px solid %6; font-weight: 700; }")
            .arg(colors.surface.name(), colors.textSecondary.name(), colors.border.name(),
                 platform::ui::over(platform::ui::withOpacity(green, 0.15), colors.surface).name(),
                 daily_log_palette::labelOnTint(green, colors.background).name(), green.name());
    for (QPushButton *choice : std::as_const(sources_)) {
        choice->setChecked(choice->objectName() == QStringLiteral("milkSource_") + wireString(record_.source));
        // A new style sheet makes Qt style the widget again, so an unchanged one is skipped. As
        // the colours are read on each call, a changed theme shows at the next refresh.
        if (choice->styleSheet() != style)
            choice->setStyleSheet(style);
    }
}

} // namespace zumbel

#include "moc_log_entry_rows.cpp"
