/*
 * Builds the AsyncView shared by the message lists, giving it a loading page with a brand-coloured
 * spinner and a recoloured error text.
 */
#include "app/features/messages/message_styles.h"

#include "platform/ui/async_view.h"
#include "platform/ui/spinner.h"
#include "shared/zumbel_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zumbel::message_styles {

platform::ui::AsyncView *listBody(const QString &name, QWidget *parent)
{
    auto *body = new platform::ui::AsyncView(parent);
    body->setObjectName(name);
    auto *loading = new QWidget(body);
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *spinner = new platform::ui::Spinner(loading);
    spinner->setColor(ZumbelTheme::brandGreen());
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    body->setLoadingWidget(loading);
    // The label is looked up by object name inside AsyncView; if none has that name, the error
    // text keeps its default style.
    if (auto *error = body->findChild<QLabel *>(QStringLiteral("asyncErrorText")))
        error->setStyleSheet(QStringLiteral("color: %1;").arg(css(kErrorRed)));
    return body;
}

} // namespace zumbel::message_styles
