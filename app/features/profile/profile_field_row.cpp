/*
 * Lays out an icon, a label above a value and, on request, a button at the end. The setters store
 * what was asked for, and restyle applies the theme's colours to it. Those colours are fixed into
 * pixmaps and style sheets, so restyle runs again when the palette changes or when an input to the
 * drawing does.
 */
#include "app/features/profile/profile_field_row.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

ProfileFieldRow::ProfileFieldRow(const QString &name, const QString &iconName, QWidget *parent)
    : QWidget(parent), iconName_(iconName)
{
    setObjectName(name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(14);
    icon_ = new platform::ui::TextLabel(this);
    icon_->setFixedSize(22, 22);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    label_ = new platform::ui::TextLabel(this);
    label_->setProperty("textRole", QStringLiteral("labelMedium"));
    value_ = new platform::ui::TextLabel(this);
    // Derived from the row's name, so a row called "email" has a value label called "emailValue".
    value_->setObjectName(name + QStringLiteral("Value"));
    value_->setWordWrap(true);
    texts->addWidget(label_);
    texts->addWidget(value_);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    // Runs last because it draws into icon_ and value_, which must exist by then.
    restyle();
}

void ProfileFieldRow::setLabel(const QString &label)
{
    label_->setText(label);
}

void ProfileFieldRow::setValue(const QString &value, bool placeholder)
{
    value_->setText(value);
    // Only a switch between placeholder and real value changes the colour, so a new text alone
    // does not rebuild the style sheet. Leaving out the argument turns a placeholder back into a
    // normal value.
    if (placeholder_ != placeholder) {
        placeholder_ = placeholder;
        restyle();
    }
}

QToolButton *ProfileFieldRow::trailing()
{
    // Later calls return the same button. The cast holds because the constructor installed a
    // QHBoxLayout, and adding to it now puts the button after the texts.
    if (!trailing_) {
        trailing_ = new QToolButton(this);
        trailing_->setObjectName(objectName() + QStringLiteral("Button"));
        trailing_->setIconSize(QSize(22, 22));
        trailing_->setCursor(Qt::PointingHandCursor);
        static_cast<QHBoxLayout *>(layout())->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
    return trailing_;
}

void ProfileFieldRow::setTrailingIcon(const QString &iconName)
{
    // The button is tested too: an empty name equals the initial trailingIcon_, yet the first call
    // must still create the button.
    if (trailingIcon_ == iconName && trailing_)
        return;
    trailingIcon_ = iconName;
    trailing();
    restyle();
}

void ProfileFieldRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ProfileFieldRow::restyle()
{
    const KitColors colors = KitColors::of(this);
    icon_->setPixmap(KitIcons::pixmap(iconName_, 22, colors.textSecondary));
    value_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; color: %1;")
                              .arg((placeholder_ ? colors.textHint : colors.textPrimary).name()));
    // A button made through trailing() alone has no icon name yet, so its icon is left as the
    // caller set it.
    if (trailing_ && !trailingIcon_.isEmpty())
        trailing_->setIcon(KitIcons::icon(trailingIcon_, 22, colors.brand));
}

} // namespace zumbel

#include "moc_profile_field_row.cpp"
