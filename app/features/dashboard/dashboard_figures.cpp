/*
 * Fills three figure cards and an overdue banner from the dashboard providers and opens the
 * matching route on a tap. Both widgets work alike: the constructor builds the fixed child widgets
 * and then calls render, which reads its values through watcher_, and the watcher's callback runs
 * render again. Rendering only changes texts, colours and visibility, so the widgets themselves
 * stay in place. The router is read from the container at the moment of the tap.
 */
#include "app/features/dashboard/dashboard_figures.h"

#include "app/core/router/router_providers.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "app/features/dashboard/stat_card.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace zumbel {

using platform::state::AsyncValue;

namespace {

const QColor kMessages(0xA5, 0xD4, 0xDC);
const QColor kIncidentsNone(0xB8, 0xE0, 0xC8);
const QColor kIncidents(0xE8, 0xB8, 0x9A);
const QColor kPaid(0x9D, 0xC4, 0x9C);
const QColor kOverdue(0xE7, 0x9A, 0x9A);
const QColor kChildren(0xF5, 0xC4, 0x30);

// Loading or failed counts as 0.
int countOf(const AsyncValue<int> &value)
{
    // A value that carries an error gives 0 even if it also holds data, so a failed figure looks
    // the same as a true zero.
    return value.hasValue() && !value.hasError() ? value.value() : 0;
}

QString counted(const AppLocalizations &texts, const QString &key, int count)
{
    return texts.format(key, {{QStringLiteral("count"), QString::number(count)}});
}

} // namespace

QString wholeRand(double amount)
{
    // std::round takes halves away from zero, so 1234.5 becomes "R1235". The 'f' format keeps
    // large amounts out of exponent notation, which QString::number would otherwise use: 1234567.4
    // becomes "R1234567".
    return QStringLiteral("R") + QString::number(std::round(amount), 'f', 0);
}

LiveStatsRow::LiveStatsRow(platform::state::ProviderContainer &container, bool showBilling, bool showMessages,
                           QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })), showBilling_(showBilling),
      showMessages_(showMessages)
{
    setObjectName(QStringLiteral("dashboardStatsRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (int i = 0; i < 3; ++i) {
        slots_[i] = new StatCard(QStringLiteral("dashboardStatSlot%1").arg(i + 1), this);
        row->addWidget(slots_[i], 1);
    }
    // The first and third cards can show the children count, which has no page to open, so
    // isTappable is asked at the time of the click. The incidents card needs no such check because
    // render gives it the same kind of figure each time.
    connect(slots_[0], &QAbstractButton::clicked, this, [this] {
        if (slots_[0]->isTappable())
            container_->read(routerProvider)->go(QStringLiteral("/messages"));
    });
    connect(slots_[1], &QAbstractButton::clicked, this,
            [this] { container_->read(routerProvider)->push(QStringLiteral("/admin/incidents")); });
    connect(slots_[2], &QAbstractButton::clicked, this, [this] {
        if (slots_[2]->isTappable())
            container_->read(routerProvider)->push(QStringLiteral("/billing"));
    });
    // The first render has to wait until slots_ is filled, since it writes to all three cards. It
    // also makes the first watch calls.
    render();
}

void LiveStatsRow::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const int children = countOf(watcher_->watch(dashboardChildrenCountProvider));
    const int incidents = countOf(watcher_->watch(dashboardIncidentCountProvider));
    const QString childrenLabel = texts->text(QStringLiteral("dashboardChildren"));

    if (showMessages_) {
        const int unread = countOf(watcher_->watch(dashboardUnreadProvider));
        slots_[0]->setFigure(
            QStringLiteral("chat_bubble"), texts->text(QStringLiteral("dashboardMessages")), QString::number(unread),
            kMessages, unread >= 1 ? counted(*texts, QStringLiteral("dashboardNewBadge"), unread) : QString(), true);
    } else {
        slots_[0]->setFigure(QStringLiteral("child_care"), childrenLabel, QString::number(children), kMessages,
                             QString(), false);
    }

    // From one incident on, the card changes colour and gets the "today" badge; at 0 it has the
    // calmer colour and an empty badge text.
    slots_[1]->setFigure(QStringLiteral("warning"), texts->text(QStringLiteral("dashboardIncidents")),
                         QString::number(incidents), incidents >= 1 ? kIncidents : kIncidentsNone,
                         incidents >= 1 ? texts->text(QStringLiteral("dashboardToday")) : QString(), true);

    // Stays empty when billing is not shown, or while the summary is loading or has failed; the
    // third card then falls back to the children count. With billing off the summary is not even
    // watched.
    std::optional<BillingSummary> summary;
    if (showBilling_) {
        const auto value = watcher_->watch(dashboardBillingSummaryProvider);
        if (value.hasValue() && !value.hasError())
            summary = value.value();
    }
    if (summary) {
        const int count = summary->overdueCount();
        // The count decides the look, not the amount. Two overdue accounts with 1250.6 owing show
        // "R1251" in kOverdue with a badge for 2, while no overdue accounts show a plain "0"
        // without the "R", in kPaid and without a badge.
        slots_[2]->setFigure(
            QStringLiteral("account_balance_wallet"), texts->text(QStringLiteral("dashboardOverdue")),
            count < 1 ? QStringLiteral("0") : wholeRand(summary->overdueAmount()), count < 1 ? kPaid : kOverdue,
            count >= 1 ? counted(*texts, QStringLiteral("dashboardAccountsBadge"), count) : QString(), true);
    } else {
        slots_[2]->setFigure(QStringLiteral("child_care"), childrenLabel, QString::number(children), kChildren,
                             QString(), false);
    }
}

OverdueAlert::OverdueAlert(platform::state::ProviderContainer &container, QWidget *parent)
    : QFrame(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("overdueAlert"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto *icon = new platform::ui::TextLabel(this);
    icon->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("payments"), 24, kOverdue, devicePixelRatioF()));
    row->addWidget(icon);
    auto *lines = new QVBoxLayout();
    lines->setSpacing(2);
    amount_ = new platform::ui::TextLabel(this);
    amount_->setObjectName(QStringLiteral("overdueAlertAmount"));
    amount_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: #C25B5B;"));
    accounts_ = new platform::ui::TextLabel(this);
    accounts_->setObjectName(QStringLiteral("overdueAlertAccounts"));
    accounts_->setProperty("textRole", QStringLiteral("bodySmall"));
    lines->addWidget(amount_);
    lines->addWidget(accounts_);
    row->addLayout(lines, 1);
    auto *arrow = new platform::ui::TextLabel(this);
    arrow->setPixmap(
        platform::ui::KitIcons::pixmap(QStringLiteral("arrow_forward"), 20, kOverdue, devicePixelRatioF()));
    row->addWidget(arrow);
    // Needs amount_ and accounts_ to exist. It may also call show(), so the banner should be given
    // a parent: without one, Qt would open it as a window of its own.
    render();
}

void OverdueAlert::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto value = watcher_->watch(dashboardBillingSummaryProvider);
    // The checks run from left to right, so the summary is only looked into once it is known to be
    // there and free of errors. A hidden widget takes no room in a layout, so the banner leaves no
    // gap.
    if (!value.hasValue() || value.hasError() || value.value().overdueCount() == 0) {
        hide();
        return;
    }
    const BillingSummary &summary = value.value();
    amount_->setText(texts->format(QStringLiteral("dashboardOverdueAmount"),
                                   {{QStringLiteral("amount"), wholeRand(summary.overdueAmount())}}));
    accounts_->setText(texts->plural(QStringLiteral("dashboardAccountsNeedAttention"), summary.overdueCount()));
    show();
}

void OverdueAlert::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release, not on press, so a user can still call off the tap by sliding out of the
    // banner before letting go. Other mouse buttons do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        container_->read(routerProvider)->push(QStringLiteral("/billing"));
}

void OverdueAlert::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1 px pen is centred on its path. Moving the path in by half a pixel keeps the whole border
    // inside the widget and on full pixels, so it is neither cut off nor blurred.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    QColor fill = kOverdue;
    fill.setAlphaF(0.15f);
    p.fillPath(path, fill);
    p.setPen(QPen(kOverdue, 1));
    p.drawPath(path);
}

} // namespace zumbel

#include "moc_dashboard_figures.cpp"
