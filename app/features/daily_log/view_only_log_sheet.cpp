/*
 * Turns a DailyLog into pairs of label and value and lays them out as rows under a header with the
 * child, the day and a view-only badge. viewOnlyRows decides which rows exist and what they say;
 * the constructor takes its pairs as they come and handles layout alone. open is the way to show
 * the sheet: it builds it inside the host and puts it in a ModalSheet. The log is read once during
 * construction, so a later change to it does not appear in an open sheet.
 */
#include "app/features/daily_log/view_only_log_sheet.h"

#include "app/core/widgets/sheet_scaffold.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/daily_log/child_log_sections.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_avatar.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

// The widget serves to find the texts in the right language. Attendance gives a row whatever the
// log holds, so the list is never empty; the other rows appear when there is something to tell. A
// child who is present, with a lunch status and two sleep entries, gets three rows: attendance,
// lunch and sleep with a count of 2.
QList<QPair<QString, QString>> viewOnlyRows(const QWidget *widget, const DailyLog &log)
{
    const auto texts = AppLocalizations::of(widget);
    const auto t = [&](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto count = [&](const char *key, qsizetype n) {
        return texts->format(QString::fromLatin1(key), {{QStringLiteral("count"), QString::number(n)}});
    };
    QList<QPair<QString, QString>> rows;
    rows.append({t("dailyLogAttendance"), log.isPresent() ? t("dailyLogPresent") : t("dailyLogAbsent")});
    if (const auto mood = log.arrivalMood())
        rows.append({t("dailyLogMood"), emoji(*mood) + QLatin1Char(' ') + moodLabel(widget, *mood)});
    // The order of this table is the order of the meal rows. A meal without a status is skipped
    // and gets no row saying so.
    const std::pair<const char *, std::optional<MealStatus>> meals[] = {
        {"mealBreakfast", log.breakfastStatus()},
        {"mealMorningSnack", log.morningSnackStatus()},
        {"mealLunch", log.lunchStatus()},
        {"mealAfternoonSnack", log.afternoonSnackStatus()},
    };
    for (const auto &[key, status] : meals)
        if (status)
            rows.append({t(key), mealStatusLabel(widget, *status)});
    if (!log.nappyEntries().isEmpty())
        rows.append({t("dailyLogNappyChanges"), count("dailyLogEntries", log.nappyEntries().size())});
    if (!log.milkEntries().isEmpty())
        rows.append({t("dailyLogBottles"), count("dailyLogEntries", log.milkEntries().size())});
    if (!log.sleepEntries().isEmpty())
        rows.append({t("dailyLogSleep"), count("dailyLogSessions", log.sleepEntries().size())});
    if (log.sunscreenApplied())
        rows.append({t("dailyLogSunscreen"), t("dailyLogApplied")});
    // value_or makes a missing note the same as an empty one, so neither leaves a label without a
    // value.
    if (const QString note = log.teacherNote().value_or(QString()); !note.isEmpty())
        rows.append({t("dailyLogTeacherNote"), note});
    return rows;
}

// The date is used for the header alone and is not compared with the log, so the caller has to
// pass the day that the log belongs to.
ViewOnlyLogSheet::ViewOnlyLogSheet(const Child &child, const DailyLog &log, const QDateTime &date, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("viewOnlyLogSheet"));
    const auto texts = AppLocalizations::of(this);
    const auto colors = themeColors(this);
    SheetScaffold scaffold(this,
                           {.title = SheetScaffoldOptions::Title::None,
                            .frameMargins = QMargins(20, 4, 20, 16),
                            .frameSpacing = 12,
                            .margins = QMargins(0, 0, 0, 0)});

    auto *header = new QHBoxLayout();
    header->setSpacing(12);
    header->addWidget(
        new ZumbelAvatar(child.photoUrl(), child.initials(), 20, false, std::nullopt, std::nullopt, {}, this));
    auto *titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto *name = new platform::ui::TextLabel(child.fullName(), this);
    name->setObjectName(QStringLiteral("viewOnlyName"));
    zumbel::restyle(name, QStringLiteral("font-size: 17px; font-weight: 800;"));
    // Weekday and month names follow the locale of the app's texts, not that of the system.
    auto *day = new platform::ui::TextLabel(texts->locale().toString(date.date(), QStringLiteral("dddd, d MMM")), this);
    day->setObjectName(QStringLiteral("viewOnlyDate"));
    zumbel::restyle(day, QStringLiteral("color: %1; font-size: 13px;").arg(colors.textSecondary.name()));
    titles->addWidget(name);
    titles->addWidget(day);
    header->addLayout(titles, 1);
    auto *badge = new platform::ui::StatusPill(texts->text(QStringLiteral("dailyLogViewOnly")), colors.textSecondary,
                                               this);
    badge->setObjectName(QStringLiteral("viewOnlyBadge"));
    badge->setIconName(QStringLiteral("visibility"));
    header->addWidget(badge);
    scaffold.addAbove(header);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    zumbel::restyle(divider, QStringLiteral("background: %1;").arg(colors.border.name()));
    scaffold.addAbove(divider);

    QWidget *body = scaffold.form();
    QVBoxLayout *rows = scaffold.column();
    for (const auto &[label, value] : viewOnlyRows(this, log)) {
        auto *row = new QHBoxLayout();
        auto *labelText = new platform::ui::TextLabel(label, body);
        labelText->setObjectName(QStringLiteral("viewOnlyLabel"));
        // This width and the 120 in the measuring loop below belong together: if one changes
        // alone, words are shrunk too early or no longer fit.
        labelText->setFixedWidth(120);
        labelText->setWordWrap(true);
        labelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A long single word ("Namiddagversnapering") cannot wrap: a smaller
        // size keeps it whole in the column.
        int size = 14;
        // A copy used for measuring; the chosen size reaches the label through restyle. The loop
        // tries 14, 13, 12 and 11 px and stops at the first where the label's first word is at
        // most 120 px wide. A word of 131 px at 14, 122 at 13 and 112 at 12 gets 12. If 11 is
        // still too wide, the loop ends with size at 10, which is used without measuring.
        QFont font = labelText->font();
        for (; size > 10; --size) {
            font.setPixelSize(size);
            if (QFontMetrics(font).horizontalAdvance(label.section(QLatin1Char(' '), 0, 0)) <= 120)
                break;
        }
        zumbel::restyle(labelText,
                        QStringLiteral("color: %1; font-size: %2px;").arg(colors.textSecondary.name()).arg(size));
        auto *valueText = new platform::ui::TextLabel(value, body);
        valueText->setObjectName(QStringLiteral("viewOnlyValue"));
        valueText->setWordWrap(true);
        zumbel::restyle(valueText, QStringLiteral("font-size: 14px; font-weight: 600;"));
        // Aligned to the top, so that the label stays beside the first line of a value that wraps,
        // such as a long note.
        row->addWidget(labelText, 0, Qt::AlignTop);
        row->addWidget(valueText, 1);
        rows->addLayout(row);
    }
}

ViewOnlyLogSheet *ViewOnlyLogSheet::open(platform::ui::WindowHost *host, const Child &child, const DailyLog &log,
                                         const QDateTime &date)
{
    // Built inside the host so that it finds the theme and the language.
    auto *sheet = new ViewOnlyLogSheet(child, log, date, host);
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    // Opens at 70 % of the height; the other two fractions bound the dragging, so this one has to
    // lie between them.
    options.initialFraction = 0.70;
    options.minFraction = 0.40;
    options.maxFraction = 0.95;
    (new platform::ui::ModalSheet(host, sheet, options))->open();
    return sheet;
}

} // namespace zumbel

#include "moc_view_only_log_sheet.cpp"
