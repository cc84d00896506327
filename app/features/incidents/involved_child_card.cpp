/*
 * Builds the card for one child from an avatar, the name, a remove button and a text field. The
 * constructor lays out and colours the widgets but leaves their wording empty, so the owner has to
 * call retext before the card reads properly. What is typed lives in the text field alone, and
 * message() reads it from there on demand. A press on the remove button is passed on as a signal,
 * and taking the card away is left to the receiver.
 */
#include "app/features/incidents/involved_child_card.h"

#include "app/features/incidents/incident_submission.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_avatar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;

// The parameters are moved into the members, so the body has to read childId_ and name_; childId
// and name may be empty by then.
InvolvedChildCard::InvolvedChildCard(QString childId, QString name, QWidget *parent)
    : TappableCard(parent), childId_(std::move(childId)), name_(std::move(name))
{
    setObjectName(QStringLiteral("involvedCard_") + childId_);
    // The base class starts out tappable. Switched off, the card keeps the arrow cursor and sends
    // no clicked of its own.
    setTappable(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(8);

    auto *top = new QHBoxLayout();
    top->setSpacing(10);
    // The name "mia" gives the letter "M", an empty name gives "?".
    avatar_ = new ZumbelAvatar(std::nullopt, name_.isEmpty() ? QStringLiteral("?") : name_.left(1).toUpper(), 18,
                               false);
    avatar_->setParent(this);
    top->addWidget(avatar_);
    auto *names = new QVBoxLayout();
    names->setSpacing(0);
    auto *nameLabel = new platform::ui::TextLabel(name_, this);
    nameLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    involved_ = new platform::ui::TextLabel(this);
    names->addWidget(nameLabel);
    names->addWidget(involved_);
    top->addLayout(names, 1);
    remove_ = new QToolButton(this);
    remove_->setObjectName(QStringLiteral("removeInvolved_") + childId_);
    remove_->setAutoRaise(true);
    remove_->setCursor(Qt::PointingHandCursor);
    top->addWidget(remove_);
    column->addLayout(top);

    messageLabel_ = new platform::ui::TextLabel(this);
    messageLabel_->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13px;"));
    warning_ = new platform::ui::TextLabel(this);
    warning_->setWordWrap(true);
    message_ = new platform::ui::AutoGrowTextEdit(this, 2, 3);
    message_->setObjectName(QStringLiteral("involvedMessage_") + childId_);
    column->addWidget(messageLabel_);
    column->addWidget(warning_);
    column->addWidget(message_);

    connect(remove_, &QToolButton::clicked, this, &InvolvedChildCard::removeRequested);
    // Comes last because restyle uses remove_, involved_ and warning_, which have to exist by
    // then.
    restyle();
}

QString InvolvedChildCard::message() const
{
    return message_->toPlainText();
}

// Can be called again for another language: only labels, placeholder and tooltip are replaced, so
// a message already typed stays.
void InvolvedChildCard::retext(const AppLocalizations &texts)
{
    const QString first = firstNameOf(name_);
    involved_->setText(texts.text(QStringLiteral("incidentInvolved")));
    messageLabel_->setText(texts.format(QStringLiteral("incidentMessageForParent"), {{QStringLiteral("name"), first}}));
    warning_->setText(texts.text(QStringLiteral("incidentOnlyMessageWarning")));
    message_->setPlaceholderText(
        texts.format(QStringLiteral("incidentMessageExample"), {{QStringLiteral("name"), first}}));
    remove_->setToolTip(texts.remove());
}

void InvolvedChildCard::changeEvent(QEvent *event)
{
    TappableCard::changeEvent(event);
    // restyle puts its style sheets on the child widgets and not on the card, so it does not bring
    // this event about again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void InvolvedChildCard::restyle()
{
    const KitColors colors = KitColors::of(this);
    setColors(colors.card, colors.border);
    remove_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("close"), 20, colors.textSecondary));
    involved_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
    warning_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.danger().name()));
}

} // namespace zumbel

#include "moc_involved_child_card.cpp"
