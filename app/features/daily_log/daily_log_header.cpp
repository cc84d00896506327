/*
 * Builds the coloured band above the log list and fills it for one day. The constructors create
 * the widgets and their fixed styles but leave the labels without text, so DailyLogHeader::set()
 * has to run before there is anything to read. Each set() call writes the texts, the background,
 * the state of the next button and the three chips anew from its arguments. Taps go the other way:
 * they leave as signals, and the header itself never changes the day. countLogs() turns a list of
 * logs into the numbers the chips show.
 */
#include "app/features/daily_log/daily_log_header.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/daily_log/daily_log_child_tile.h"
#include "app/features/daily_log/daily_log_palette.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

namespace {

const QColor kWhite(Qt::white);

// White at the given opacity as style sheet text: 0.18 gives "rgba(255, 255, 255, 0.18)". A plain
// %1 is filled in the C locale, so the decimal mark stays a point where the user's language writes
// a comma.
QString rgba(double alpha)
{
    return QStringLiteral("rgba(255, 255, 255, %1)").arg(alpha);
}

} // namespace

// Four logs, one present with both meals, one present without, one not present with an id and one
// not present without an id, give present 2, absent 1, complete 1. The last is in no count, so
// present and absent together may be less than the number of logs. An empty list gives zeros.
DailyLogCounts countLogs(const QList<DailyLog> &logs)
{
    DailyLogCounts counts;
    for (const DailyLog &log : logs) {
        if (log.isPresent())
            ++counts.present;
        else if (!log.id().isEmpty())
            ++counts.absent;
        // Tested apart from the branch above, since a complete log is also a present one and
        // counts in both.
        if (isLogComplete(log))
            ++counts.complete;
    }
    return counts;
}

DailyLogNavButton::DailyLogNavButton(const QString &name, const QString &iconName, QWidget *parent)
    : QPushButton(parent), iconName_(iconName)
{
    setObjectName(name);
    // The 20px radius in setDisabledLook() is half of this side, which makes the square a circle;
    // change both together.
    setFixedSize(40, 40);
    setIconSize(QSize(24, 24));
    setCursor(Qt::PointingHandCursor);
    // Sets the first icon and style sheet, so it needs iconName_, already filled by the
    // initialiser list.
    setDisabledLook(false);
}

void DailyLogNavButton::setDisabledLook(bool disabled)
{
    // The state is real and not only a look: a disabled button emits no clicked(). The ink is part
    // of the icon, so the icon is made again for each state.
    setEnabled(!disabled);
    QColor ink = kWhite;
    ink.setAlphaF(disabled ? 0.3f : 1.0f);
    setIcon(KitIcons::icon(iconName_, 24, ink));
    zumbel::restyle(this,
                    QStringLiteral("QPushButton { background: %1; border: none; border-radius: 20px; }")
                        .arg(rgba(disabled ? 0.05 : 0.18)));
}

DailyLogStatChip::DailyLogStatChip(const QString &name, const QString &iconName, QWidget *parent)
    : QWidget(parent), iconName_(iconName)
{
    setObjectName(name);
    // Without this attribute a plain QWidget subclass does not paint its style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(2);
    icon_ = new platform::ui::TextLabel(this);
    icon_->setAlignment(Qt::AlignCenter);
    count_ = new platform::ui::TextLabel(this);
    count_->setObjectName(QStringLiteral("statCount"));
    count_->setAlignment(Qt::AlignCenter);
    label_ = new platform::ui::TextLabel(this);
    label_->setObjectName(QStringLiteral("statLabel"));
    label_->setAlignment(Qt::AlignCenter);
    column->addWidget(icon_);
    column->addWidget(count_);
    column->addWidget(label_);
    // The selector is built from the object name, so the fill and the radius stay on the chip and
    // are not repeated on its three labels.
    zumbel::restyle(this, QStringLiteral("#%1 { background: %2; border-radius: 14px; }").arg(name, rgba(0.18)));
    zumbel::restyle(count_, QStringLiteral("color: white; font-size: 18px; font-weight: 800;"));
    zumbel::restyle(label_, QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(rgba(0.9)));
}

void DailyLogStatChip::set(const QString &label, int count, int total)
{
    // Drawn here and not in the constructor, so each call uses the pixel ratio the widget has by
    // then.
    icon_->setPixmap(KitIcons::pixmap(iconName_, 20, kWhite, devicePixelRatioF()));
    // Text only, with no division, so a total of 0 is harmless: 3 and 12 give "3/12".
    count_->setText(QStringLiteral("%1/%2").arg(count).arg(total));
    label_->setText(label);
}

QString DailyLogStatChip::countText() const
{
    return count_->text();
}

DailyLogHeader::DailyLogHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dailyLogHeader"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 16, 18);
    column->setSpacing(14);

    auto *top = new QHBoxLayout();
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("dailyLogBack"));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setIcon(KitIcons::icon(QStringLiteral("arrow_back"), 24, kWhite));
    back_->setIconSize(QSize(24, 24));
    title_ = new platform::ui::TextLabel(this);
    title_->setObjectName(QStringLiteral("dailyLogTitle"));
    zumbel::restyle(title_, QStringLiteral("color: white; font-size: 22px; font-weight: 800;"));
    top->addWidget(back_);
    top->addSpacing(8);
    top->addWidget(title_, 1);
    column->addLayout(top);

    auto *dateBar = new QHBoxLayout();
    dateBar->setContentsMargins(4, 0, 4, 0);
    prev_ = new DailyLogNavButton(QStringLiteral("dailyLogPrevDay"), QStringLiteral("chevron_left"), this);
    next_ = new DailyLogNavButton(QStringLiteral("dailyLogNextDay"), QStringLiteral("chevron_right"), this);
    auto *dates = new QVBoxLayout();
    dates->setSpacing(0);
    date_ = new platform::ui::TextLabel(this);
    date_->setObjectName(QStringLiteral("dailyLogDate"));
    date_->setAlignment(Qt::AlignCenter);
    zumbel::restyle(date_, QStringLiteral("color: white; font-size: 18px; font-weight: 700;"));
    dateLine_ = new platform::ui::TextLabel(this);
    dateLine_->setObjectName(QStringLiteral("dailyLogDateLine"));
    dateLine_->setAlignment(Qt::AlignCenter);
    zumbel::restyle(dateLine_, QStringLiteral("color: %1; font-size: 13px;").arg(rgba(0.85)));
    dates->addWidget(date_);
    dates->addWidget(dateLine_);
    dateBar->addWidget(prev_);
    // The dates take all the spare width, which holds the two buttons at the edges whatever the
    // length of the text.
    dateBar->addLayout(dates, 1);
    dateBar->addWidget(next_);
    column->addLayout(dateBar);

    auto *chips = new QHBoxLayout();
    chips->setSpacing(10);
    present_ = new DailyLogStatChip(QStringLiteral("dailyLogPresentChip"), QStringLiteral("check_circle"), this);
    absent_ = new DailyLogStatChip(QStringLiteral("dailyLogAbsentChip"), QStringLiteral("cancel"), this);
    complete_ = new DailyLogStatChip(QStringLiteral("dailyLogCompleteChip"), QStringLiteral("task_alt"), this);
    for (DailyLogStatChip *chip : {present_, absent_, complete_})
        chips->addWidget(chip, 1);
    column->addLayout(chips);

    connect(back_, &QToolButton::clicked, this, &DailyLogHeader::backRequested);
    connect(prev_, &QPushButton::clicked, this, &DailyLogHeader::previousDay);
    // set() disables this button for today, so a tap cannot ask for a day after it.
    connect(next_, &QPushButton::clicked, this, &DailyLogHeader::nextDay);
}

void DailyLogHeader::set(const QDateTime &date, bool isToday, int total, const DailyLogCounts &counts)
{
    const auto texts = AppLocalizations::of(this);
    const bool dark = platform::ui::KitColors::of(this).dark;
    // A higher factor is darker in Qt: 170 for the dark theme, 115 for the light one. The colour
    // is picked on each call, so a theme change shows at the next set().
    const QColor ground = dark ? daily_log_palette::green().darker(170) : daily_log_palette::green().darker(115);
    zumbel::restyle(this,
                    QStringLiteral("#dailyLogHeader { background: %1; border-bottom-left-radius: 28px; "
                                   "border-bottom-right-radius: 28px; }")
                        .arg(ground.name()));
    title_->setText(texts->text(QStringLiteral("dailyLog")));
    const QLocale locale = texts->locale();
    // The caller decides what today is; the date is not compared with the clock here. Another day
    // reads like "Monday, 3 Jun" in English, with the year left to the line below.
    date_->setText(isToday ? texts->text(QStringLiteral("dailyLogToday"))
                           : locale.toString(date.date(), QStringLiteral("dddd, d MMM")));
    // Hidden for today, though its text is still set, so it never holds an earlier day's date.
    dateLine_->setVisible(!isToday);
    dateLine_->setText(locale.toString(date.date(), QStringLiteral("d MMMM yyyy")));
    next_->setDisabledLook(isToday);
    present_->set(texts->text(QStringLiteral("dailyLogPresent")), counts.present, total);
    absent_->set(texts->text(QStringLiteral("dailyLogAbsent")), counts.absent, total);
    complete_->set(texts->text(QStringLiteral("dailyLogComplete")), counts.complete, total);
}

} // namespace zumbel

#include "moc_daily_log_header.cpp"
