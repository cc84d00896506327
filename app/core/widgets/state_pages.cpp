#include "app/core/widgets/state_pages.h"

#include "platform/ui/text_label.h"

#include <QLabel>

namespace zumbel {

StatePages::StatePages(QWidget *loading, const QString &errorName, QWidget *parent)
    : QStackedWidget(parent), error_(new platform::ui::TextLabel(this))
{
    addWidget(loading);
    error_->setObjectName(errorName);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    addWidget(error_);
    addWidget(new QWidget(this));
}

void StatePages::setContent(QWidget *content)
{
    while (count() > 3)
        removeWidget(widget(3));
    addWidget(content);
}

void StatePages::showError(const QString &text)
{
    error_->setText(text);
    setCurrentIndex(1);
}

} // namespace zumbel

#include "moc_state_pages.cpp"
