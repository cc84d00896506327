/*
 * Builds a plain widget that shows a screen name above its location, both centred.
 */
#include "app/core/router/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

PlaceholderScreen::PlaceholderScreen(const QString &screenName, const QString &location, QWidget *parent)
    : QWidget(parent)
{
    // A screen named "Settings" gets the object name "placeholder:Settings", by which it can be
    // found.
    setObjectName(QStringLiteral("placeholder:") + screenName);
    auto *layout = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height, holding the labels in the
    // middle.
    layout->addStretch();
    auto *title = new QLabel(screenName, this);
    title->setProperty("textRole", QStringLiteral("titleLarge"));
    title->setAlignment(Qt::AlignCenter);
    auto *path = new QLabel(location, this);
    path->setProperty("textRole", QStringLiteral("bodyMedium"));
    path->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(path);
    layout->addStretch();
}

} // namespace zumbel
