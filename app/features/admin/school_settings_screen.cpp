/*
 * Shows the loaded school as three cards and lets its details and operating days be changed. The
 * constructor builds the widgets once; render() fills them from two watched providers, the school
 * row and its modules, and runs again when either changes. A day chip holds no state of its own: a
 * press goes to the writer, and the chip's look comes from the modules. render() also keeps the
 * latest row in school_, which the edit sheet starts from and the writer is given. A pull to
 * refresh invalidates both providers.
 */
#include "app/features/admin/school_settings_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/admin_layout.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/operating_days.h"
#include "app/features/admin/school_edit_sheet.h"
#include "app/features/admin/staff_labels.h"
#include "app/features/school/school_modules.h"
#include "app/features/school/school_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_entry.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitIcons;

namespace {

// Days are numbered 1 for Monday to 7 for Sunday, so day d has its key at index d - 1.
const char *const kDayKeys[] = {"schoolDayMon", "schoolDayTue", "schoolDayWed", "schoolDayThu",
                                "schoolDayFri", "schoolDaySat", "schoolDaySun"};
// The order of these keys must match kInfoLabels below, because render() uses one index for both
// and for infoRows_. The name has to stay first, as index 0 is treated as the row that never
// hides.
const char *const kInfoKeys[] = {"name", "address", "phone", "email"};
const char *const kInfoLabels[] = {"schoolRowName", "schoolRowAddress", "schoolRowPhone", "schoolRowEmail"};

// The name is more than a label: render() builds the "#name" style selector from it, so that a
// card's border does not spread to the widgets inside.
QFrame *card(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    return frame;
}

} // namespace

SchoolSettingsScreen::SchoolSettingsScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      writer_(new OperatingDaysWriter(container, this))
{
    setObjectName(QStringLiteral("schoolSettingsScreen"));
    PageScaffold page(this,
                      {.name = QStringLiteral("schoolSettings"),
                       .shimmerRows = 3,
                       .margins = QMargins(16, 12, 16, 24),
                       .spacing = 12,
                       .pullToRefresh = true});
    bar_ = page.titleBar();
    stack_ = page.states();
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();

    QFrame *details = card(QStringLiteral("schoolDetailsCard"), content);
    auto *detailsColumn = new QVBoxLayout(details);
    detailsColumn->setContentsMargins(16, 12, 12, 14);
    auto *head = new QHBoxLayout();
    detailsHeading_ = new platform::ui::TextLabel(details);
    QFont bold = detailsHeading_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    detailsHeading_->setFont(bold);
    head->addWidget(detailsHeading_, 1);
    edit_ = new QPushButton(details);
    edit_->setObjectName(QStringLiteral("schoolEditButton"));
    edit_->setProperty("variant", QStringLiteral("text"));
    head->addWidget(edit_);
    detailsColumn->addLayout(head);
    // Appends the label and value pairs in the order of kInfoKeys, which is what lets render()
    // find them again by index.
    for (const char *key : kInfoKeys) {
        auto *row = new QHBoxLayout();
        auto *label = new platform::ui::TextLabel(details);
        // One fixed width for the labels lines the values up in a column.
        label->setFixedWidth(80);
        auto *value = new platform::ui::TextLabel(details);
        value->setObjectName(QStringLiteral("schoolInfo_") + QString::fromLatin1(key));
        value->setWordWrap(true);
        row->addWidget(label, 0, Qt::AlignTop);
        row->addWidget(value, 1);
        detailsColumn->addLayout(row);
        infoRows_ << qMakePair(label, value);
    }
    column->addWidget(details);
    cards_ << details;

    QFrame *days = card(QStringLiteral("operatingDaysCard"), content);
    auto *daysColumn = new QVBoxLayout(days);
    daysColumn->setContentsMargins(16, 12, 16, 14);
    daysHeading_ = new platform::ui::TextLabel(days);
    daysHeading_->setFont(bold);
    daysColumn->addWidget(daysHeading_);
    daysLine_ = new platform::ui::TextLabel(days);
    daysColumn->addWidget(daysLine_);
    auto *chips = new QHBoxLayout();
    chips->setSpacing(6);
    for (int day = 1; day <= 7; ++day) {
        auto *chip = new QPushButton(days);
        chip->setObjectName(QStringLiteral("operatingDay_%1").arg(day));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setIconSize(QSize(16, 16));
        chip->setMinimumHeight(56);
        chips->addWidget(chip, 1);
        dayChips_ << chip;
        // The day is captured by value, since the loop variable is gone by the time a chip is
        // pressed. The chip is not changed here; it is redrawn in render().
        connect(chip, &QPushButton::clicked, this, [this, day] { writer_->toggle(day); });
    }
    daysColumn->addLayout(chips);
    column->addWidget(days);
    cards_ << days;

    QFrame *hintBox = card(QStringLiteral("holidayHintBox"), content);
    auto *hintRow = new QHBoxLayout(hintBox);
    hint_ = new platform::ui::TextLabel(hintBox);
    hint_->setWordWrap(true);
    hintRow->addWidget(hint_);
    column->addWidget(hintBox);
    // Must stay the last card added: render() gives cards_.last() the hint box's own style.
    cards_ << hintBox;
    column->addStretch();
    page.pull()->setOnRefresh([this] { return refresh(); });

    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    connect(edit_, &QPushButton::clicked, this, [this] { showEditSheet(); });
    render();
}

// Only marks both providers as outdated and ends at once, without waiting for new data. What they
// load next reaches the screen through the watcher and render().
QCoro::Task<void> SchoolSettingsScreen::refresh()
{
    container_->invalidate(schoolDetailProvider);
    container_->invalidate(schoolModulesProvider);
    co_return;
}

QCoro::Task<void> SchoolSettingsScreen::showEditSheet()
{
    // Looked up before the sheet is created, so without a host no ownerless sheet is left behind.
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    // The sheet gets its own copy of the row, so a reload behind it does not change what is being
    // edited.
    auto *sheet = new SchoolEditSheet(*container_, school_);
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet);
    co_await std::move(showing);
}

void SchoolSettingsScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const ZumbelAdaptiveColors colors = themeColors(this);
    bar_->setTitle(t("adminSchoolSettings"));
    // Title and cards are styled before the loading check below, so they follow the theme even
    // while no school is there.
    for (QFrame *frame : cards_)
        restyle(frame,
                QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                    .arg(frame->objectName(), colors.surface.name(), colors.border.name()));
    // Has to come after the loop, which has just given this box the general card style; this one
    // replaces it.
    restyle(cards_.last(),
            QStringLiteral("#holidayHintBox { background: rgba(165,212,220,0.18); border-radius: 12px; }"));

    const auto row = watcher_->watch(schoolDetailProvider);
    // Two different cases end the render early. A null pointer means there is no loaded value, and
    // showState() has already dealt with the page; a pointer to an empty value means the load gave
    // no school, which shows the blank page.
    const auto *loadedRow = stack_->showState(row, *texts);
    if (!loadedRow)
        return;
    if (!*loadedRow)
        return stack_->showBlank();
    // Stored before anything is shown, so the edit sheet and the writer work on the same row the
    // user sees.
    school_ = **loadedRow;
    writer_->setSchool(school_);

    detailsHeading_->setText(t("schoolDetailsHeading"));
    platform::ui::setButtonText(edit_, t("schoolEdit"));
    for (int i = 0; i < infoRows_.size(); ++i) {
        const QString value = rowText(school_, QString::fromLatin1(kInfoKeys[i])).value_or(QString());
        // The name row stays even when empty. Address, phone and email disappear together with
        // their labels when there is no value.
        const bool shown = i == 0 || !value.isEmpty();
        infoRows_[i].first->setText(t(kInfoLabels[i]));
        infoRows_[i].first->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
        infoRows_[i].first->setVisible(shown);
        infoRows_[i].second->setText(value);
        infoRows_[i].second->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
        infoRows_[i].second->setVisible(shown);
    }

    daysHeading_->setText(t("schoolOperatingDays"));
    daysLine_->setText(t("schoolOperatingDaysLine"));
    daysLine_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    const auto modules = watcher_->watch(schoolModulesProvider);
    // While the modules are loading or have failed, the chips show the default days instead of
    // holding up the page.
    const SchoolModules shown = modules.hasValue() ? modules.value() : SchoolModules::defaults();
    const QColor brand(0x9D, 0xC4, 0x9C);
    for (int day = 1; day <= 7; ++day) {
        QPushButton *chip = dayChips_[day - 1];
        // For example, with operating days 1 to 5, day 6 takes the chip and key at index 5,
        // Saturday, and is drawn as off.
        const bool on = shown.operatingDays().contains(day);
        platform::ui::setButtonText(chip, t(kDayKeys[day - 1]));
        chip->setProperty("on", on);
        chip->setIcon(KitIcons::icon(on ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), 16,
                                     on ? brand : colors.textHint));
        // An off chip has a transparent border of the same width, so the row does not shift when a
        // day is switched.
        restyle(chip,
                QStringLiteral("QPushButton { border-radius: 12px; padding: 6px 2px; font-weight: 600; "
                               "color: %1; background: %2; border: 1.5px solid %3; }")
                    .arg((on ? colors.textPrimary : colors.textSecondary).name(),
                         on ? QStringLiteral("rgba(157,196,156,0.18)") : colors.inputFill.name(),
                         on ? brand.name() : QStringLiteral("transparent")));
    }
    hint_->setText(t("schoolHolidayHint"));
    hint_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    // Comes last, so the content page appears with its values already filled in.
    stack_->showContent();
}

} // namespace zumbel

#include "moc_school_settings_screen.cpp"
