/*
 * Shows a day label centred between two thin lines. The wording is worked out once, in the
 * constructor, from the clock at that moment, and stays as it is afterwards; only the colours are
 * set again later. The static label() takes the present time as an argument, so its choice of
 * wording does not depend on the clock.
 */
#include "app/features/messages/date_divider.h"

#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_adaptive_colors.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace zumbel {

DateDivider::DateDivider(const QDateTime &date, const AppLocalizations &texts, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dateDivider"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(10);
    label_ = new platform::ui::TextLabel(label(date, QDateTime::currentDateTime(), texts), this);
    for (int i = 0; i < 2; ++i) {
        auto *rule = new QFrame(this);
        rule->setFixedHeight(1);
        rules_ << rule;
    }
    // Equal stretch on both lines keeps the label in the middle.
    row->addWidget(rules_[0], 1);
    row->addWidget(label_);
    row->addWidget(rules_[1], 1);
    restyle();
}

QString DateDivider::label(const QDateTime &date, const QDateTime &now, const AppLocalizations &texts)
{
    const QDateTime local = date.toLocalTime();
    const QDateTime present = now.toLocalTime();
    if (local.date() == present.date())
        return texts.text(QStringLiteral("threadToday"));
    // Whole 24-hour periods: last evening seen this morning is not yet
    // "Yesterday".
    constexpr qint64 day = 24 * 3600 * 1000LL;
    // The division drops the remainder: 38 hours give 1 and "Yesterday", 13 hours across midnight
    // give 0 and 50 hours give 2, which both fall through to the written date. A date in the
    // future gives zero or a negative number and is written out too, unless it is today.
    if (local.msecsTo(present) / day == 1)
        return texts.text(QStringLiteral("threadYesterday"));
    return texts.locale().toString(local, QStringLiteral("d MMMM yyyy"));
}

QString DateDivider::text() const
{
    return label_->text();
}

void DateDivider::restyle()
{
    // HexArgb keeps the colour's alpha, which plain name() would drop.
    const auto colors = platform::ui::KitColors::of(this);
    label_->setStyleSheet(
        QStringLiteral("font-size: 11px; font-weight: 600; color: %1;").arg(colors.textHint.name(QColor::HexArgb)));
    for (QFrame *rule : rules_)
        rule->setStyleSheet(
            QStringLiteral("background-color: %1; border: none;").arg(colors.border.name(QColor::HexArgb)));
}

void DateDivider::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        restyle();
}

} // namespace zumbel

#include "moc_date_divider.cpp"
