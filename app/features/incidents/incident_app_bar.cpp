#include "app/features/incidents/incident_app_bar.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace zumbel {

IncidentAppBar::IncidentAppBar(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("incidentBackButton"));
    // Not focused on arrival: the focus frame would read as a pressed button.
    back_->setFocusPolicy(Qt::TabFocus);
    back_->setIconSize(QSize(24, 24));
    back_->setCursor(Qt::PointingHandCursor);
    title_ = new platform::ui::TextLabel(this);
    title_->setObjectName(QStringLiteral("incidentScreenTitle"));
    title_->setProperty("textRole", QStringLiteral("appBarTitle"));
    row->addWidget(back_);
    row->addWidget(title_, 1);
    connect(back_, &QToolButton::clicked, this, &IncidentAppBar::backPressed);
    restyle();
}

void IncidentAppBar::setTitle(const QString &title)
{
    title_->setText(title);
}

QString IncidentAppBar::title() const
{
    return title_->text();
}

void placeFloatingButton(QPushButton *button)
{
    auto *screen = button->parentWidget();
    // Polished first, so that the size counts the style sheet's font and padding.
    button->ensurePolished();
    // The hint measures the label in the regular weight; the label is drawn bold.
    button->resize(button->sizeHint() + QSize(28, 0));
    button->move(screen->width() - button->width() - 24, screen->height() - button->height() - 24);
    button->raise();
}

void IncidentAppBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void IncidentAppBar::restyle()
{
    const auto colors = platform::ui::KitColors::of(this);
    back_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("arrow_back"), 24, colors.textPrimary));
}

} // namespace zumbel

#include "moc_incident_app_bar.cpp"
