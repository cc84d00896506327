/*
 * Keeps a button pinned to its parent's lower right corner by watching the parent's events and
 * recomputing its own geometry. A new label also moves it, as the width follows the text, and a
 * palette change rebuilds its colors.
 */
#include "app/core/widgets/floating_action_button.h"

#include "app/core/widgets/theme_colors.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"

#include <QEvent>

namespace zumbel {

FloatingActionButton::FloatingActionButton(const QString &iconName, QWidget *parent)
    : QPushButton(parent), iconName_(iconName)
{
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(20, 20));
    // The parent must not be null: it is dereferenced here, and its events drive place().
    parent->installEventFilter(this);
    restyleButton();
}

void FloatingActionButton::setLabel(const QString &label)
{
    platform::ui::setButtonText(this, label);
    place();
}

bool FloatingActionButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    // Passed on, not consumed, so the parent still handles its own resize and show.
    return QPushButton::eventFilter(watched, event);
}

void FloatingActionButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyleButton();
}

void FloatingActionButton::place()
{
    auto *host = parentWidget();
    if (!host)
        return;
    // Applies the style sheet's bold font before the text is measured.
    ensurePolished();
    // With an 80 px label the width is 80 + 20 + 56 = 156; in a 400 x 300 parent the button sits
    // at (224, 228).
    const int width = fontMetrics().size(Qt::TextShowMnemonic, text()).width() + iconSize().width() + 56;
    setGeometry(host->width() - width - 20, host->height() - 52 - 20, width, 52);
    raise();
}

void FloatingActionButton::restyleButton()
{
    const platform::ui::KitColors colors = platform::ui::KitColors::of(this);
    setIcon(platform::ui::KitIcons::icon(iconName_, 20, colors.onBrand));
    restyle(this,
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
                           "padding: 0 18px; font-weight: 700; min-height: 52px; }")
                .arg(colors.brand.name(), colors.onBrand.name()));
}

} // namespace zumbel

#include "moc_floating_action_button.cpp"
