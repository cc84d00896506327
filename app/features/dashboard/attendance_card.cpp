/*
 * Shows today's attendance as one of three pages in a stack: a shimmer, an error text, or the
 * figures with a ring and a legend. render is the callback of the ProviderWatcher; it reads the
 * texts and the attendance and picks the page. The shimmer and error pages are made in the
 * constructor, while the figures page is built by the first summary and then refilled by
 * showSummary. Pages are switched through showPage, which also adjusts their size policies so that
 * the card's height follows the visible one.
 */
#include "app/features/dashboard/attendance_card.h"

#include "app/features/dashboard/attendance_ring.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "app/features/dashboard/stat_card.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/section_card.h"
#include "platform/ui/text_label.h"
#include "shared/shimmer_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zumbel {

namespace {

// Both colours are also written out in style sheets: the total chip has kPresent as
// rgba(157,196,156,0.25), and the error text has kAbsent as #E79A9A. A change here has to be made
// there too.
const QColor kPresent(0x9D, 0xC4, 0x9C);
const QColor kAbsent(0xE7, 0x9A, 0x9A);

QLabel *swatch(const QColor &color, QWidget *parent)
{
    auto *box = new platform::ui::TextLabel(parent);
    box->setFixedSize(12, 12);
    box->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(color.name()));
    return box;
}

} // namespace

AttendanceCard::AttendanceCard(platform::state::ProviderContainer &container, QWidget *parent)
    : QFrame(parent), watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("attendanceCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    shimmer_ = buildShimmer();
    stack_->addWidget(shimmer_);
    auto *errorCard = new platform::ui::SectionCard(QString(), stack_);
    error_ = new platform::ui::TextLabel(errorCard);
    error_->setObjectName(QStringLiteral("attendanceError"));
    error_->setStyleSheet(QStringLiteral("color: #E79A9A;"));
    errorCard->contentLayout()->addWidget(error_);
    // This page has to stay the second one added, because render finds it as stack_->widget(1).
    // The figures page comes later and gets index 2.
    stack_->addWidget(errorCard);
    // The first call chooses the opening page and also places the watches. It needs stack_,
    // shimmer_ and error_, so it comes after all of them.
    render();
}

QWidget *AttendanceCard::buildShimmer()
{
    // The card's shape: two bars in the title row, a 100 px circle and three bars.
    auto *card = new platform::ui::SectionCard(QString(), stack_);
    card->setObjectName(QStringLiteral("attendanceShimmer"));
    auto *title = new QHBoxLayout();
    auto *titleBar = new ShimmerCard(18, 6, card);
    titleBar->setFixedWidth(160);
    auto *chipBar = new ShimmerCard(18, 9, card);
    chipBar->setFixedWidth(80);
    title->addWidget(titleBar);
    title->addStretch();
    title->addWidget(chipBar);
    card->contentLayout()->addLayout(title);
    auto *row = new QHBoxLayout();
    auto *circle = new ShimmerCard(100, 50, card);
    circle->setFixedWidth(100);
    row->addWidget(circle);
    row->addSpacing(20);
    auto *bars = new QVBoxLayout();
    for (int i = 0; i < 3; ++i)
        bars->addWidget(new ShimmerCard(16, 6, card));
    row->addLayout(bars, 1);
    card->contentLayout()->addLayout(row);
    return card;
}

// Builds the page with its number labels still empty and sets totalChip_, noChildren_, figures_,
// ringRow_ and legend_. showSummary calls it once, before it touches any of these, and then fills
// them in.
QWidget *AttendanceCard::buildContent(const AppLocalizations &texts)
{
    auto *card = new platform::ui::SectionCard(texts.text(QStringLiteral("dashboardTodaysAttendance")), stack_);
    card->setObjectName(QStringLiteral("attendanceContent"));
    card->setIconName(QStringLiteral("groups"), kPresent);
    totalChip_ = new platform::ui::TextLabel(card);
    totalChip_->setObjectName(QStringLiteral("attendanceTotalChip"));
    totalChip_->setStyleSheet(QStringLiteral("background: rgba(157,196,156,0.25); border-radius: 10px; padding: 3px "
                                             "10px; font-size: 12px; font-weight: 600;"));
    totalChip_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    card->setTrailing(totalChip_);

    noChildren_ = new platform::ui::TextLabel(texts.text(QStringLiteral("dashboardNoChildren")), card);
    noChildren_->setObjectName(QStringLiteral("attendanceNoChildren"));
    noChildren_->setProperty("textRole", QStringLiteral("bodyMedium"));
    card->contentLayout()->addWidget(noChildren_);

    // Holds the ring and the legend together, so that one setVisible call swaps both for the text
    // about no children.
    figures_ = new QWidget(card);
    auto *row = new QHBoxLayout(figures_);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(24);
    // Kept because the ring does not exist yet: showSummary inserts it at index 0, to the left of
    // the legend added below.
    ringRow_ = row;
    auto *legend = new QVBoxLayout();
    legend->setSpacing(10);
    // Index 0 is present, 1 absent and 2 not logged. names, the swatches and the counts in
    // showSummary use the same order, so they have to be changed together.
    const QString labels[3] = {texts.text(QStringLiteral("dashboardPresent")),
                               texts.text(QStringLiteral("dashboardAbsent")),
                               texts.text(QStringLiteral("dashboardNotLogged"))};
    // Not translated, so that object names are the same in every language: index 1 gives
    // attendanceAbsentCount and attendanceAbsentShare.
    const QString names[3] = {QStringLiteral("Present"), QStringLiteral("Absent"), QStringLiteral("NotLogged")};
    for (int i = 0; i < 3; ++i) {
        auto *line = new QHBoxLayout();
        line->setSpacing(8);
        // The first two marks have fixed colours; the third takes its tone from ThemedMark
        // instead.
        if (i < 2)
            line->addWidget(swatch(i == 0 ? kPresent : kAbsent, figures_));
        else
            line->addWidget(new ThemedMark(QString(), 12, ThemedMark::Tone::SheetHandle, figures_));
        auto *label = new platform::ui::TextLabel(labels[i], figures_);
        label->setProperty("textRole", QStringLiteral("bodyMedium"));
        line->addWidget(label, 1);
        legend_[i][0] = new platform::ui::TextLabel(figures_);
        legend_[i][0]->setObjectName(QStringLiteral("attendance%1Count").arg(names[i]));
        legend_[i][0]->setStyleSheet(QStringLiteral("font-weight: 700;"));
        legend_[i][1] = new platform::ui::TextLabel(figures_);
        legend_[i][1]->setObjectName(QStringLiteral("attendance%1Share").arg(names[i]));
        legend_[i][1]->setProperty("textRole", QStringLiteral("bodySmall"));
        // With the right alignment below, a common minimum width keeps the percentages in one
        // column whether they have one digit or two.
        legend_[i][1]->setMinimumWidth(40);
        legend_[i][1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(legend_[i][0]);
        line->addWidget(legend_[i][1]);
        legend->addLayout(line);
    }
    row->addLayout(legend, 1);
    card->contentLayout()->addWidget(figures_);
    return card;
}

void AttendanceCard::showSummary(const AttendanceSummary &summary, const AppLocalizations &texts)
{
    if (!content_) {
        content_ = buildContent(texts);
        stack_->addWidget(content_);
    }
    // With no children, the chip and the figures give way to the noChildren_ text. The page is the
    // same in both cases; its parts are shown or hidden.
    const bool any = summary.total() > 0;
    totalChip_->setVisible(any);
    totalChip_->setText(texts.format(QStringLiteral("dashboardChildrenTotal"),
                                     {{QStringLiteral("count"), QString::number(summary.total())}}));
    noChildren_->setVisible(!any);
    figures_->setVisible(any);
    // The ring grows once, when it first appears; later figures only redraw it.
    if (any && !ring_) {
        ring_ = new AttendanceRing(summary, texts.text(QStringLiteral("dashboardRingPresent")), figures_);
        ringRow_->insertWidget(0, ring_, 0, Qt::AlignVCenter);
    } else if (ring_) {
        ring_->setSummary(summary);
    }
    const int counts[3] = {summary.present(), summary.absent(), summary.notLogged()};
    for (int i = 0; i < 3; ++i) {
        legend_[i][0]->setText(QString::number(counts[i]));
        legend_[i][1]->setText(QString::number(sharePercent(counts[i], summary.total())) + QLatin1Char('%'));
    }
    showPage(content_);
}

// Expects a page that is already in stack_, as setCurrentWidget cannot switch to another widget.
void AttendanceCard::showPage(QWidget *page)
{
    // The card takes the height of the page shown, not of the tallest page.
    for (int i = 0; i < stack_->count(); ++i) {
        // A stacked layout takes the largest size hint of its pages but leaves out the height of
        // one whose vertical policy is Ignored. With a shimmer of 180 px and an error page of 60
        // px, showing the error gives 60 and not 180.
        QWidget *each = stack_->widget(i);
        each->setSizePolicy(QSizePolicy::Preferred, each == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    stack_->setCurrentWidget(page);
    // Tells the surrounding layout to ask for the size again, since the hint may have changed with
    // the page.
    stack_->updateGeometry();
}

void AttendanceCard::render()
{
    // Both providers are watched before any branch, so the card depends on the texts and the
    // attendance whichever page it ends up showing.
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto attendance = watcher_->watch(dashboardAttendanceProvider);
    error_->setText(texts->text(QStringLiteral("dashboardAttendanceError")));
    // The error is tested first, so it wins over a value held at the same time. The shimmer is
    // left for the state that has neither, so it does not replace figures while a value is there.
    if (attendance.hasError())
        showPage(stack_->widget(1));
    else if (attendance.hasValue())
        showSummary(attendance.value(), *texts);
    else
        showPage(shimmer_);
}

} // namespace zumbel

#include "moc_attendance_card.cpp"
