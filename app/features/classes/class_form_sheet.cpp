/*
 * Builds the class form once in the constructor, then brings it up to date through render(), which
 * reads the colour, the log settings and the language. The input fields hold their own text; the
 * chosen colour and the log settings live in members that the swatches and switches change before
 * they call render() again. For an existing class the log settings are read after the sheet is
 * first shown, and a spinner stands in for the switches until then. save() copies the input,
 * writes the class first and its log settings second, and closes the sheet only when nothing
 * failed.
 */
#include "app/features/classes/class_form_sheet.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/labeled_field.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/classes/class_log_config_providers.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/core/stored_with_earlier_values.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/spinner.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

namespace {

// A palette circle; the one whose text equals the stored colour is marked.
class Swatch : public QAbstractButton {
public:
    Swatch(QString text, QWidget *parent) : QAbstractButton(parent), text_(std::move(text))
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        // The parameter has been moved from by now, so the name is built from text_. "#FF6B6B"
        // gives the object name "swatchFF6B6B".
        setObjectName(QStringLiteral("swatch") + QString(text_).remove(QLatin1Char('#')));
    }
    const QString &colourText() const { return text_; }
    void setMarked(bool marked)
    {
        marked_ = marked;
        update();
    }
    bool isMarked() const { return marked_; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = ClassFormSheet::hexToColor(text_);
        // The circle leaves 4 pixels free on each side of the 44 by 44 button. The glow of a
        // marked swatch grows by exactly those 4 pixels, to 0, 0, 44, 44, so a larger glow would
        // be cut off at the widget's edge.
        const QRectF circle = QRectF(4, 4, 36, 36);
        if (marked_) {
            QColor glow = colour;
            glow.setAlphaF(0.35f);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(circle.adjusted(-4, -4, 4, 4));
        }
        // Brush and pen are set again here because the glow leaves its own translucent brush
        // behind.
        p.setBrush(colour);
        p.setPen(marked_ ? QPen(Qt::white, 3) : Qt::NoPen);
        p.drawEllipse(circle);
        if (marked_)
            platform::ui::KitIcons::paint(p, circle.adjusted(8, 8, -8, -8), QStringLiteral("check"), Qt::white);
    }

private:
    QString text_;
    bool marked_ = false;
};

// Ties one switch to its flag: title and subtitle are localisation keys, read fetches the flag
// from the settings, and write names the optional in Changes that the switch fills. One loop can
// then build and refresh every row without a case for each flag.
struct Toggle {
    const char *title;
    const char *subtitle;
    const char *icon;
    bool (ClassLogConfig::*read)() const;
    std::optional<bool> ClassLogConfig::Changes::*write;
};

// The order here is the order of the rows, and render() pairs rows_[i] with kToggles[i]. The title
// also becomes part of the row's object name. trackActivities has no switch, so save() passes its
// value on as it was.
const Toggle kToggles[] = {
    {"moodTracking", "moodTrackingLine", "mood", &ClassLogConfig::trackMood, &ClassLogConfig::Changes::trackMood},
    {"meals", "mealsLine", "restaurant", &ClassLogConfig::trackMeals, &ClassLogConfig::Changes::trackMeals},
    {"sleepTracking", "sleepTrackingLine", "bedtime", &ClassLogConfig::trackSleep,
     &ClassLogConfig::Changes::trackSleep},
    {"nappyChanges", "nappyChangesLine", "baby_changing_station", &ClassLogConfig::trackNappy,
     &ClassLogConfig::Changes::trackNappy},
    {"milkBottles", "milkBottlesLine", "local_drink", &ClassLogConfig::trackMilk, &ClassLogConfig::Changes::trackMilk},
    {"pottyToilet", "pottyToiletLine", "wc", &ClassLogConfig::trackPotty, &ClassLogConfig::Changes::trackPotty},
    {"sunscreen", "sunscreenLine", "wb_sunny", &ClassLogConfig::trackSunscreen,
     &ClassLogConfig::Changes::trackSunscreen},
};

} // namespace

// The first entry is the colour of a new class, so reordering the list changes that default.
const QStringList &ClassFormSheet::palette()
{
    static const QStringList colours{"#FF6B6B", "#FF9F43", "#FECA57", "#48DBFB", "#54A0FF",
                                     "#5F27CD", "#1DD1A1", "#F368E0", "#C8D6E5", "#576574"};
    return colours;
}

QColor ClassFormSheet::hexToColor(const QString &text)
{
    return classColor(text, QColor(0x9D, 0xC4, 0x9C));
}

std::optional<int> ClassFormSheet::parseCapacity(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are dropped, so " 12 " gives 12, while "2147483648" does not fit an int
    // and clears ok. toInt would also take a sign; the validator on the capacity field is what
    // keeps "-5" from being typed.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Members are initialised in the order the header declares them, so class_ is already filled when
// colour_ reads it. The parameter schoolClass has been moved from by then and must not be used.
ClassFormSheet::ClassFormSheet(ProviderContainer &container, QString schoolId, std::optional<SchoolClass> schoolClass,
                               platform::ui::DataCallback afterSave, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      schoolId_(std::move(schoolId)), class_(std::move(schoolClass)), afterSave_(std::move(afterSave)),
      colour_(class_ && class_->color() ? *class_->color() : palette().first()),
      scaffold_(this, {.margins = QMargins(24, 4, 24, 32), .spacing = 14})
{
    setObjectName(QStringLiteral("classFormSheet"));
    // A new class has nothing to load, so its switches show at once with the defaults. For an
    // existing class config_ stays empty until loadConfig() fills it.
    if (!class_)
        config_ = ClassLogConfig::defaults(schoolId_);
    QWidget *form = scaffold_.form();
    QVBoxLayout *column = scaffold_.column();
    title_ = scaffold_.title();

    name_ = new QLineEdit(class_ ? class_->name() : QString());
    name_->setObjectName(QStringLiteral("classFormName"));
    nameField_ = new LabeledField(QStringLiteral("classFormNameField"), name_, form);
    column->addWidget(nameField_);
    ageGroup_ = new QLineEdit(class_ ? class_->ageGroup().value_or(QString()) : QString());
    ageGroup_->setObjectName(QStringLiteral("classFormAgeGroup"));
    capacity_ = new QLineEdit(class_ && class_->capacity() ? QString::number(*class_->capacity()) : QString());
    capacity_->setObjectName(QStringLiteral("classFormCapacity"));
    // The pattern also matches empty text, which leaves the capacity optional. The line edit is
    // the validator's parent and deletes it.
    capacity_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), capacity_));
    ageField_ = new LabeledField(QStringLiteral("classFormAgeGroupField"), ageGroup_, form);
    capacityField_ = new LabeledField(QStringLiteral("classFormCapacityField"), capacity_, form);
    auto *pair = new QHBoxLayout();
    pair->setSpacing(12);
    pair->addWidget(ageField_);
    pair->addWidget(capacityField_);
    column->addLayout(pair);

    colourLabel_ = new platform::ui::TextLabel(form);
    zumbel::restyle(colourLabel_, QStringLiteral("font-size: 13px; font-weight: 600;"));
    column->addWidget(colourLabel_);
    auto *swatchBox = new QWidget(form);
    auto *flow = new platform::ui::FlowLayout(swatchBox, 6, 6);
    // A click stores the colour text and lets render() move the mark. A stored colour outside the
    // palette marks no swatch, yet it stays in colour_ and is saved unchanged unless a swatch is
    // pressed.
    for (const QString &text : palette()) {
        auto *swatch = new Swatch(text, swatchBox);
        flow->addWidget(swatch);
        swatches_ << swatch;
        connect(swatch, &QAbstractButton::clicked, this, [this, text] {
            colour_ = text;
            render();
        });
    }
    column->addWidget(swatchBox);

    featuresTitle_ = new platform::ui::TextLabel(form);
    zumbel::restyle(featuresTitle_, QStringLiteral("font-size: 16px; font-weight: 800;"));
    featuresLine_ = new platform::ui::TextLabel(form);
    featuresLine_->setWordWrap(true);
    column->addWidget(featuresTitle_);
    column->addWidget(featuresLine_);
    configSpinner_ = new platform::ui::Spinner(form);
    configSpinner_->setObjectName(QStringLiteral("classFormConfigSpinner"));
    column->addWidget(configSpinner_, 0, Qt::AlignHCenter);
    toggles_ = new QFrame(form);
    toggles_->setObjectName(QStringLiteral("classFormToggles"));
    auto *toggleColumn = new QVBoxLayout(toggles_);
    toggleColumn->setContentsMargins(4, 4, 4, 4);
    toggleColumn->setSpacing(0);
    // Rows are appended in table order, which render() relies on. The last row gets no divider,
    // since i + 1 then equals the table's size.
    for (size_t i = 0; i < std::size(kToggles); ++i) {
        auto *row = new platform::ui::SwitchRow(QString(), toggles_);
        row->setObjectName(QStringLiteral("classFormToggle_") + QString::fromLatin1(kToggles[i].title));
        row->setIconName(QString::fromLatin1(kToggles[i].icon));
        row->setDividerBelow(i + 1 < std::size(kToggles));
        const Toggle toggle = kToggles[i];
        connect(row, &platform::ui::SwitchRow::toggled, this, [this, toggle](bool on) {
            // Only the optional of this switch is set; the others stay empty, so the change names
            // a single flag.
            ClassLogConfig::Changes changes;
            changes.*(toggle.write) = on;
            setFlag(changes);
        });
        toggleColumn->addWidget(row);
        rows_ << row;
    }
    column->addWidget(toggles_);
    // The returned task is dropped on purpose: a QCoro task starts running when called and carries
    // on without its handle.
    scaffold_.addSubmit(
        QStringLiteral("classFormSave"), saving_, [this] { save(); }, 48);

    // Comes last because render() uses the labels, swatches, rows and submit button made above.
    render();
}

// The arguments are taken by value because a coroutine can outlive its caller's variables. The
// sheet's result is not passed on, so a caller learns of a save through afterSave and not from
// this task.
QCoro::Task<void> ClassFormSheet::open(ProviderContainer *container, platform::ui::WindowHost *host, QString schoolId,
                                       std::optional<SchoolClass> schoolClass, platform::ui::DataCallback afterSave)
{
    auto *sheet = new ClassFormSheet(*container, std::move(schoolId), std::move(schoolClass), std::move(afterSave));
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.92;
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet, options);
    co_await std::move(showing);
}

void ClassFormSheet::showEvent(QShowEvent *event)
{
    RenderedWidget::showEvent(event);
    // Read once, after the first frame, while the user may already type.
    if (class_ && !configRequested_) {
        // Qt sends a show event each time the widget is shown again; the flag keeps this to one
        // read per sheet.
        configRequested_ = true;
        // With the sheet as the timer's context, the call is dropped if the sheet is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { loadConfig(); });
    }
}

QCoro::Task<void> ClassFormSheet::loadConfig()
{
    // The sheet can be closed and deleted while the read is awaited, so its members are touched
    // afterwards only if this pointer is still set.
    QPointer<ClassFormSheet> self(this);
    // The provider is kept for the run: a failed read would answer every later opening with its error.
    const auto &held = classLogConfigProvider(class_->id());
    if (container_->exists(held) && container_->read(held).hasError())
        container_->invalidate(held);
    try {
        auto reading = container_->future(held);
        const ClassLogConfig config = co_await std::move(reading);
        if (self) {
            // The switches were hidden until now, so this cannot overwrite a choice already made
            // on them.
            config_ = config;
            render();
        }
    } catch (...) {
        // The spinner stays: the switches never show, so no change of theirs is lost.
    }
}

// Without loaded settings there is nothing to change, and the call only renders. Otherwise config_
// is replaced by a changed copy, which reaches the repository only when save() runs.
void ClassFormSheet::setFlag(const ClassLogConfig::Changes &changes)
{
    if (config_)
        config_ = config_->copyWith(changes);
    render();
}

// Runs for a language change, a swatch, a switch, loaded settings and each change of the saving
// flag. It sets the placeholders but never the text of the input fields, so typing survives a
// render at any moment.
void ClassFormSheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    title_->setText(class_ ? t("editClass") : t("addClass"));
    nameField_->setLabel(t("className"));
    name_->setPlaceholderText(t("classNameHint"));
    ageField_->setLabel(t("ageGroup"));
    ageGroup_->setPlaceholderText(t("ageGroupHint"));
    capacityField_->setLabel(t("maxChildren"));
    capacity_->setPlaceholderText(t("maxChildrenHint"));
    colourLabel_->setText(t("colour"));
    for (QWidget *widget : swatches_) {
        auto *swatch = static_cast<Swatch *>(widget);
        // The comparison is by text and case-sensitive: a stored "#ff6b6b" does not mark the
        // swatch "#FF6B6B". The cast holds because the constructor puts nothing but Swatch objects
        // in swatches_.
        swatch->setMarked(swatch->colourText() == colour_);
    }
    featuresTitle_->setText(t("dailyLogFeatures"));
    featuresLine_->setText(t("dailyLogFeaturesLine"));
    configSpinner_->setVisible(!config_);
    toggles_->setVisible(config_.has_value());
    const auto colors = themeColors(this);
    // The selector names this one frame, which keeps the border off the rows inside it.
    zumbel::restyle(
        toggles_,
        QStringLiteral("#classFormToggles { border: 1px solid %1; border-radius: 14px; }").arg(colors.border.name()));
    for (int i = 0; i < rows_.size(); ++i) {
        rows_[i]->setTitle(t(kToggles[i].title));
        rows_[i]->setSubtitle(t(kToggles[i].subtitle));
        if (config_)
            rows_[i]->setChecked(((*config_).*(kToggles[i].read))());
    }
    scaffold_.renderSubmit(class_ ? t("saveChanges") : t("createClass"));
}

// Replaces what was typed, because the next press sends name, colour, age group and capacity
// together. A stored class without a colour leaves the current choice in place.
void ClassFormSheet::showStored(const SchoolClass &stored)
{
    name_->setText(stored.name());
    ageGroup_->setText(stored.ageGroup().value_or(QString()));
    capacity_->setText(stored.capacity() ? QString::number(*stored.capacity()) : QString());
    if (stored.color())
        colour_ = *stored.color();
    render();
}

QCoro::Task<void> ClassFormSheet::save()
{
    const auto texts = container_->read(appLocalizationsProvider);
    // A name of spaces alone counts as empty. Passing an empty string clears the error of an
    // earlier press, and the check comes before the action so that a missing name never starts
    // one.
    nameField_->setError(name_->text().trimmed().isEmpty() ? texts->text(QStringLiteral("required")) : QString());
    if (!nameField_->error().isEmpty())
        co_return;
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    // Everything the writes need is copied before the first co_await. From then on the fields may
    // change or the sheet may be gone, so later code reaches the sheet only through
    // action.forWidget.
    const QString name = name_->text().trimmed();
    const QString ageText = ageGroup_->text().trimmed();
    const std::optional<QString> ageGroup = ageText.isEmpty() ? std::nullopt : std::optional(ageText);
    const std::optional<int> capacity = parseCapacity(capacity_->text());
    const std::optional<ClassLogConfig> config = config_;
    const QString schoolId = schoolId_;
    const QString colour = colour_;
    const platform::ui::DataCallback afterSave = afterSave_;
    // An edited class uses its own id, a retry uses the id kept from the earlier create, and a
    // first press has none, which selects the create branch below.
    std::optional<QString> classId = class_ ? std::optional(class_->id()) : createdId_;
    const ClassesRepository::NewClass newClass{schoolId, name, colour, ageGroup, capacity};
    // Stays true on a retry, even though that press takes the update branch: classComplete and the
    // create wording of the error bar are still due.
    const bool isNew = !class_;
    auto repository = container_->read(classesRepositoryProvider);
    // failure stops the work, while keptEarlier lets the remaining steps run and is reported only
    // at the end.
    std::exception_ptr failure, keptEarlier;
    std::optional<SchoolClass> kept;
    try {
        if (!classId) {
            try {
                auto creating = repository->createClass(newClass, createId_);
                const SchoolClass created = co_await std::move(creating);
                classId = created.id();
            } catch (const platform::core::StoredWithEarlierValues &stored) {
                // Stored by an earlier press: it still gets its sections, and the form says so.
                kept = SchoolClass::fromMap(stored.row());
                classId = kept->id();
                // Kept for later because C++ allows no co_await inside a catch handler, and the
                // log settings still have to be awaited.
                keptEarlier = std::current_exception();
            }
            // A retry after a failed log settings write updates this class instead of making another.
            action.forWidget([&classId, &kept](ClassFormSheet &sheet) {
                // Set before the log settings are written, so the id is already there if that
                // write throws.
                sheet.createdId_ = classId;
                // That update writes every field: it shows what is stored, another
                // device's values among them, not what was typed before.
                if (kept)
                    sheet.showStored(*kept);
            });
        } else {
            // Emptied fields are sent as explicit nulls instead of being left out: clearing a
            // capacity of 20 sends "capacity": null.
            const QJsonObject changes{
                {QStringLiteral("name"), name},
                {QStringLiteral("color"), colour},
                {QStringLiteral("age_group"), ageGroup ? QJsonValue(*ageGroup) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("capacity"), capacity ? QJsonValue(*capacity) : QJsonValue(QJsonValue::Null)},
            };
            auto updating = repository->updateClass(*classId, changes);
            co_await std::move(updating);
        }
        // Empty when an existing class is saved before its settings were read, or after that read
        // failed. The write is then skipped, so settings the user never saw are not replaced.
        if (config) {
            // Built anew because the defaults of a new class were made before it had an id;
            // classId is known only now.
            ClassLogConfig::Fields fields{
                .id = config->id(),
                .classId = *classId,
                .schoolId = schoolId,
                .trackMood = config->trackMood(),
                .trackMeals = config->trackMeals(),
                .trackSleep = config->trackSleep(),
                .trackPotty = config->trackPotty(),
                .trackNappy = config->trackNappy(),
                .trackActivities = config->trackActivities(),
                .trackSunscreen = config->trackSunscreen(),
                .trackMilk = config->trackMilk(),
            };
            auto saving = repository->saveLogConfig(ClassLogConfig(fields));
            co_await std::move(saving);
        }
        // Reached only after the class and its log settings are both written, and only for a class
        // made by this sheet. A failed settings write jumps past it, and the retry comes back
        // here.
        if (isNew)
            repository->classComplete(*classId);
        // Also runs when keptEarlier is set, since the class is stored in that case too, although
        // the sheet stays open.
        action.forData(afterSave);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure of this press takes precedence over the note that earlier values were kept.
    if (!failure)
        failure = keptEarlier;
    // The sheet stays open with its fields, so the user can press save again.
    if (failure) {
        action.forWidget([&](ClassFormSheet &sheet) {
            if (isNew)
                showCreateErrorBar(&sheet, *texts, failure, texts->text(QStringLiteral("createClass")));
            else
                showErrorBar(&sheet, *texts, failure);
        });
        co_return;
    }
    action.forWidget([](ClassFormSheet &sheet) {
        // The sheet can also be built without open(), and then there may be no modal entry around
        // it to close.
        if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet))
            entry->closeWith(true);
    });
}

} // namespace zumbel

#include "moc_class_form_sheet.cpp"
