/*
 * Lays out a centred title and, below it, the reason a location could not be shown.
 */
#include "platform/router/not_found_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zumbel::platform::router {

NotFoundScreen::NotFoundScreen(const RouteState &state, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notFoundScreen"));
    auto *layout = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height, which centres the labels
    // vertically.
    layout->addStretch();
    auto *title = new QLabel(QStringLiteral("Page not found"), this);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // Without an error text the location itself is the detail.
    auto *detail = new QLabel(state.error.isEmpty() ? state.location : state.error, this);
    detail->setObjectName(QStringLiteral("notFoundDetail"));
    // The detail can contain text from the location, so markup in it is shown literally.
    detail->setTextFormat(Qt::PlainText);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(detail);
    layout->addStretch();
}

} // namespace zumbel::platform::router

#include "moc_not_found_screen.cpp"
