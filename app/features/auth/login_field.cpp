/*
 * Joins a label, a line edit and a message line into one widget, and hides the label and the
 * message while they have nothing to say. The error and obscured states are stored here and pushed
 * to the child widgets by setError and setObscured. Icons are drawn in theme colours, so
 * refreshIcons runs at the end of construction, after each switch of the eye and on a theme
 * change.
 */
#include "app/features/auth/login_field.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

LoginField::LoginField(const QString &name, const QString &iconName, QWidget *parent)
    : QWidget(parent), iconName_(iconName)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    label_ = new platform::ui::TextLabel(this);
    label_->setProperty("textRole", QStringLiteral("labelMedium"));
    // Hidden widgets take no room in the layout, so a field without a label starts at its edit.
    label_->hide();
    edit_ = new QLineEdit(this);
    edit_->setObjectName(name);
    edit_->setMinimumHeight(48);
    if (!iconName.isEmpty())
        leading_ = edit_->addAction(QIcon(), QLineEdit::LeadingPosition);
    message_ = new platform::ui::TextLabel(this);
    message_->setObjectName(name + QStringLiteral("Error"));
    message_->setWordWrap(true);
    message_->hide();
    column->addWidget(label_);
    column->addWidget(edit_);
    column->addWidget(message_);
    refreshIcons();
}

QString LoginField::text() const
{
    return edit_->text();
}

void LoginField::setLabel(const QString &text)
{
    label_->setText(text);
    label_->setVisible(!text.isEmpty());
}

void LoginField::setHint(const QString &hint)
{
    edit_->setPlaceholderText(hint);
}

void LoginField::setError(const std::optional<QString> &message)
{
    error_ = message;
    message_->setText(message.value_or(QString()));
    message_->setVisible(message.has_value());
    // Style sheet rules that select on a dynamic property are not evaluated again when it changes;
    // unpolish and polish make the style apply them.
    edit_->setProperty("error", message.has_value());
    edit_->style()->unpolish(edit_);
    edit_->style()->polish(edit_);
}

// A second call returns early, so the edit never gets two eyes and a text already shown stays
// shown.
void LoginField::setObscurable()
{
    if (eye_)
        return;
    eye_ = edit_->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye_->setObjectName(edit_->objectName() + QStringLiteral("Eye"));
    connect(eye_, &QAction::triggered, this, [this] { setObscured(!obscured_); });
    setObscured(true);
}

// Also works without an eye button: the echo mode changes and refreshIcons skips the null action.
void LoginField::setObscured(bool obscured)
{
    obscured_ = obscured;
    edit_->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    refreshIcons();
}

void LoginField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshIcons();
}

void LoginField::refreshIcons()
{
    const KitColors colors = KitColors::of(this);
    if (leading_)
        leading_->setIcon(KitIcons::icon(iconName_, 20, colors.textSecondary));
    // An open eye while the text is hidden, a crossed-out one while it shows.
    if (eye_)
        eye_->setIcon(KitIcons::icon(obscured_ ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), 20,
                                     colors.textSecondary));
    message_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; font-weight: 500; padding-left: 12px;").arg(colors.error.name()));
}

} // namespace zumbel

#include "moc_login_field.cpp"
